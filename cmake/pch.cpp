// Compiled only so that its target makes a family's precompiled header (cmake/Compilacao.cmake).
