// The command line's exit codes; --help and the README list them.
#pragma once

namespace zq417::cli {

inline constexpr int SaidaSucesso = 0;
inline constexpr int SaidaNaoIdentificada = 2;  // not found, not identified
inline constexpr int SaidaUso = 64;             // wrong arguments

}  // namespace zq417::cli
