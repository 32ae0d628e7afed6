#pragma once
// The break marks of the spreadsheet way of the CSV export, kept per report
// in "_QBEXCEL.QD" of vg's main data folder: Windows-1252 text, CR LF line
// ends, one line per report key: the key, then ";" and the 32 marks (the
// 0-based text columns where lines split, -1 for a free mark). Main thread.
#include <array>
#include <string>

using MarcasQuebra = std::array<int, 32>;

// vg's main data folder followed by "_QBEXCEL.QD".
std::string arquivoQuebrasExcel();

// Creates the file empty when missing, then reads the marks of the first
// line whose text before its first ";" is chave (UTF-8): its fields 1 to 32,
// as many as there are, each an integer or -1 when it is none. Marks of a
// key without a line are left as they are. Throws plat::Exception when the
// file cannot be made or read.
void lerQuebrasExcel(const std::string& arquivo, const std::string& chave, MarcasQuebra& marcas);

// Replaces the first line of chave by the key and the marks, or appends it
// when there is none, keeping every other line. Throws plat::Exception when
// the file cannot be made, read or written.
void gravarQuebrasExcel(const std::string& arquivo, const std::string& chave, const MarcasQuebra& marcas);
