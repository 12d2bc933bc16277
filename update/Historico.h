// The history of updates kept on each computer: one JSON line per printer's update outcome,
// appended to a file of the user's own, so that the technician, or whoever pays for the work, can
// say later which printer was updated when, from which version, with which image, and how it
// ended. The window, the command line, its bench and each printer of a fleet write it; identifying
// a printer and planning an update (--check) do not.
//
// The file is $XDG_STATE_HOME/zq417/historico.jsonl on Linux (by default
// ~/.local/state/zq417/historico.jsonl) and %LOCALAPPDATA%\ZQ417\historico.jsonl on Windows. Where
// it is and how a line reaches it are the system's business (HistoricoPosix.cpp,
// HistoricoWin32.cpp); the line itself is the same everywhere (Historico.cpp).
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ProcedenciaImagem.h"

namespace zq417 {

// The version of the objects of the history (and of every JSON object the command line writes):
// a consumer that knows version 2 reads any object with "schema": 2. Raised only when a field
// changes meaning or goes away; new fields may come within a version. Version 2: what is not known
// (the model of a printer never identified, its firmware) is null, no longer "" or 0; a message is
// one line; `next_step` says what the technician does next. Lines recorded by version 1 stay in
// the history as they were.
inline constexpr int VersaoEsquema = 2;

// The image's object in a report and in the history: source, version, date, sha256, folder.
nlohmann::ordered_json JsonDaImagem(const ProcedenciaImagem& imagem);

// One printer's update, as the history keeps it.
struct RegistroHistorico {
  std::chrono::system_clock::time_point quando;  // when its outcome was known
  std::string alvo;                              // the port or address, as the user named it
  std::string modelo;  // empty when it was not identified (and so are the code and the firmware)
  int codigo = 0;
  std::string versaoAntes, dataAntes;       // the printer's firmware before
  std::optional<ProcedenciaImagem> imagem;  // the image taken for it; none when no transfer began
  bool emModoAtualizacao =
      false;                 // the printer heard the update entry: it took, or waits for, the image
  std::string resultado;     // the command line's word for the outcome: "updated", ...
  int saida = 0;             // the exit code of that outcome
  std::string mensagem;      // what the user was told, on one line
  std::string proximoPasso;  // what the technician does next; empty when nothing
  double segundos = 0;       // the transfer's duration
  int reenvios = 0, reinicios = 0;
  std::optional<std::string>
      dataDepois;  // the date the printer gave after its restart, when looked for
};

// "2026-01-31T12:34:56Z".
std::string TextoUtc(std::chrono::system_clock::time_point instante);

// The file of this user's history on this system; empty when the system gives no folder for it
// (no HOME, no LOCALAPPDATA).
std::filesystem::path ArquivoHistorico();

// The writer of one program's lines: the computer's name, the user and the program are the same
// for every line, and read once.
class Historico {
 public:
  // `programa`: "zq417", "zq417-updater".
  explicit Historico(std::string programa, std::filesystem::path arquivo = ArquivoHistorico());

  // The line of `registro`, without its end.
  std::string Linha(const RegistroHistorico& registro) const;
  // Appends it. Several processes (and threads) may append at once: each line goes whole, in one
  // write under the system's lock, never mixed with another. A last line left without its end (a
  // power cut in the middle of a write) is closed first, so this line stands on its own. False
  // when it could not be written; `erro` then says why, in the user's words. Any thread.
  bool Registra(const RegistroHistorico& registro, std::string* erro = nullptr) const;

  const std::filesystem::path& Arquivo() const { return arquivo_; }

 private:
  std::string programa_;
  std::string computador_, usuario_;
  std::filesystem::path arquivo_;
};

// The system's part: the computer's name and the user's, and appending one line to the file under
// its lock (the folders made first). `linha` ends with its line feed.
std::string NomeDoComputador();
std::string NomeDoUsuario();
bool AcrescentaLinha(const std::filesystem::path& arquivo, std::string_view linha,
                     std::string* erro);

// What reading the history found: its lines, oldest first as written, and a warning for each line
// that is not a whole JSON object (a last line cut by a power cut, a line damaged by hand).
struct LeituraHistorico {
  std::vector<nlohmann::json> registros;
  std::vector<std::string> avisos;  // in the user's words
};
// The file's text read as history. Pure.
LeituraHistorico InterpretaHistorico(std::string_view texto);

}  // namespace zq417
