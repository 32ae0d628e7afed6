#pragma once
// Opening a record file the way every program that shares the tables does:
// writes denied to others, up to 61 attempts 500 ms apart while another
// program holds the file, and a missing file (with its folders) created empty
// at the first attempts. The data source's AbreArq is this with its table's
// NomeOpcao.
#include <string>

#include "platform/files/File.h"

// Opens `caminho` into `arquivo` for reading (somenteLeitura) or reading and
// writing. False after the last failed attempt when `silencioso`; otherwise
// throws "Erro on AbreArq. '<NomeOpcao>>\r\n<caminho>.\r\nErro na abertura".
bool AbreArq(plat::File& arquivo, const std::string& caminho, bool somenteLeitura, bool silencioso,
             const std::string& nomeOpcao);
