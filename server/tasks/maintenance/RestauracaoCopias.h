#pragma once
// What the restore windows decide, without a window: the checks of an archive
// chosen for restoring and of the destination the operator gives it, the
// recent-origins file, the backup history, the kind of a copy file by its
// first bytes, and the start of the database restore tool.
//
// The destination's new group and company code are typed by the operator and
// become folders: the group must be one plain folder name, the code a number
// from 1 to 999, so neither can reach outside the system's folder.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/Exception.h"

namespace restauracao {

// Which control a refused check sends the operator back to.
enum class Foco { Origem, NovoGrupo, NovoCodigo, Nenhum };

class ErroRestauracao : public plat::Exception {
 public:
  ErroRestauracao(const std::string& mensagem, Foco foco) : plat::Exception(mensagem), foco(foco) {}
  Foco foco;
};

// The name of the group item that offers no existing group.
inline constexpr const char* kSelecionarGrupo = ".Selecionar Grupo";

// Opening an archive: it must exist; with no system given the system is the
// first four characters of its name (one of the five desktop systems); the
// name must begin with the system and end in ".QWB", both upper-cased.
// Answers the system; refusals carry Foco::Origem.
std::string validarArquivo(const std::string& arquivo, std::string sigla);

// The company code of a company item: the number after its last "-" (the
// whole text without one); -1 when that is no number.
int32_t codigoDoItem(const std::string& item);

// "Cópia gerada em: DD/MM/YYYY  Grupo de Trabalho: " + group.
std::string textoInformacao(int32_t dataCopia, const std::string& grupo);

// The group choices for a system's folder (Windows form, trailing "\"):
// kSelecionarGrupo, then the upper-cased sub-folders but "SISTEMA".
std::vector<std::string> gruposExistentes(const std::string& pastaSistema);

// Rewrites "LSTORGRT.QD" in the folder (Windows form): the current text, then
// those of the first five items that differ from it without regard to case.
// Throws plat::Exception when the file cannot be written whole; the old one
// then stays as it was.
void gravarOrigensRecentes(const std::string& pasta, const std::string& atual, const std::vector<std::string>& itens);

// What the operator set before "Executar".
struct TPedidoRestauracao {
  std::string arquivo;
  std::string pastaSistema;    // Windows form, trailing "\"
  std::string grupoExistente;  // empty: none chosen
  std::string novoGrupo;
  std::string novoCodigo;  // the box's text
  // The company items in list order (the first is the general data) and
  // whether each is checked.
  std::vector<std::string> empresas;
  std::vector<bool> marcadas;
};

// What the checks settle for the engine.
struct TDestinoRestauracao {
  std::string pastaGrupo;  // Windows form, trailing "\"
  int32_t novoCodigo = 0;
  std::vector<std::string> empresas;  // the codes of the checked companies
};

// The checks of "Executar" in order, raising ErroRestauracao. For an
// existing group, `confirmarGrupoExistente` shows the advice and asks; false
// stops with "Restauração interrompida.". The general-data question is the
// caller's (it comes after the checks).
TDestinoRestauracao verificarPedido(const TPedidoRestauracao& pedido,
                                    const std::function<bool()>& confirmarGrupoExistente);

// The lines of the restore advice window.
std::vector<std::string> linhasAviso();

// One copy recorded by the backup task.
struct TCopiaRegistrada {
  int32_t codigo = 0;
  std::string sistema;  // upper case
  std::string data;     // dd/mm/yyyy
  std::string hora;     // hh:nn:ss
  int32_t codigoTarefa = 0;
  std::string descricao;
  std::string caminho;
};
std::vector<TCopiaRegistrada> lerHistoricoBackup();
// Whether the copy's file exists (Windows form or local).
bool existeArquivoCopia(const std::string& caminho);

enum class TipoCopia { Arquivo, Banco, Invalida };
// By the first three bytes, upper-cased: "QWB" an archive, "PGD" or "TOC" a
// dump. The file is opened denying every other opener; when it cannot be:
// "Não foi possível abrir o arquivo '" + path + "'.".
TipoCopia tipoDaCopia(const std::string& caminho);

// Starts the restore tool beside the server (`pastaServidor`) in its
// unattended mode on the dump, in a session of its own so that it outlives
// the server, and lets it go.
void iniciarRestauracaoBanco(const std::filesystem::path& pastaServidor, const std::string& caminho);

}  // namespace restauracao
