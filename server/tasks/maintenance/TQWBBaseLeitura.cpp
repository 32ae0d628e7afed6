// The archive reader of TQWBBase: opens and checks an archive chosen for a
// restore, chooses the group, lists its companies against the receiving data
// and the files of each company with a mark per file.
#include <algorithm>

#include "platform/base/Clock.h"
#include "platform/base/Cp1252.h"
#include "platform/base/DateTime.h"
#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/files/FileNames.h"
#include "qwvcl/recordengine/Embaralhamento.h"
#include "server/core/tarefas/TTarefaController.h"
#include "server/tasks/maintenance/TQWBBase.h"

namespace {

// The archive's local path: a local path as it is, a Windows-form one mapped.
std::string localDoArquivo(const std::string& caminho) {
  if (plat::fileExists(caminho)) return caminho;
  return caminhoLocalDesktop(caminho).string();
}

// Unpacks a DOS date and time: the high 16 bits hold the date, the low 16 the time. 0x5A2153CA
// gives date 0x5A21 (year 45 + 1980 = 2025, month 1, day 1) and time 0x53CA (10:30, and 10 * 2 =
// 20 seconds), so odd seconds cannot be represented. A value that encodeDate or encodeTime refuses
// with an exception becomes 0, so a bad stamp does not stop the caller.
plat::TDateTime deDataHoraDos(uint32_t dos) {
  const int data = static_cast<int>(dos >> 16), hora = static_cast<int>(dos & 0xFFFF);
  try {
    return plat::encodeDate((data >> 9) + 1980, (data >> 5) & 15, data & 31) +
           plat::encodeTime(hora >> 11, (hora >> 5) & 63, (hora & 31) * 2, 0);
  } catch (const plat::Exception&) {
    return 0;
  }
}

}  // namespace

// Leaves arquivoEntrada open on success. Closing is the caller's part, which is why callers
// declare their CloseOnExit first.
void TQWBBase::abrirArquivoCopia(const std::string& mensagem) {
  const std::string local = localDoArquivo(arquivoCopia);
  if (local.empty() ||
      arquivoEntrada.open(local, plat::FileAccess::Read, plat::FileShare::DenyAll) != plat::OpenStatus::Ok)
    throw plat::Exception(mensagem + arquivoCopia);
}

// Keeps the path as given, not its mapped form; each later opening maps it again.
void TQWBBase::setArquivoCopia(const std::string& caminho) {
  const std::string local = localDoArquivo(caminho);
  if (local.empty() || !plat::fileExists(local)) throw plat::Exception("O arquivo não existe.: " + caminho);
  arquivoCopia = caminho;
}

bool TQWBBase::carregarArquivo() {
  const std::string local = localDoArquivo(arquivoCopia);
  if (local.empty() || !plat::fileExists(local)) throw plat::Exception("O arquivo não existe.: " + arquivoCopia);
  plat::CloseOnExit fechar{arquivoEntrada};
  abrirArquivoCopia("Não foi possível abrir arquivo.: ");
  cabecalho = qwb::validarArquivo(arquivoEntrada, sigla);
  // Version 7 shares the layout of version 8. The choice must precede carregarEmpresas, which
  // reads company registers through layoutCadastro.
  if (cabecalho.versao < 7)
    definirLayoutVersao6();
  else
    definirLayoutVersao8();
  if (!validarData(cabecalho.dataGeracao)) throw plat::Exception("'Arquivo' contém data de geração da cópia inválida.");
  const plat::DateTimeParts hoje = plat::decode(fRelogio->now());
  // Both dates are compared as YYYYMMDD numbers: 7 March 2025 is 20250307. A difference of 15 days
  // passes without a question, 16 asks, and any answer but IDYES cancels the load by exception.
  const int32_t n = diferencaEmDias(hoje.year * 10000 + hoje.month * 100 + hoje.day, cabecalho.dataGeracao);
  if (n > 15 && mostrarMensagemBox("ATENÇÃO: Cópia foi gerada a " + std::to_string(n) + " dias. Confirma mesmo assim?",
                                   "CONFIRMAÇÃO", qwb::MB_YESNO | qwb::MB_DEFBUTTON2) != qwb::IDYES)
    throw plat::Exception("Carregamento cancelado.");
  carregarGrupos();
  return true;
}

// The old choice is dropped first, so a cancelled selection leaves -1 and an empty name, not the
// previous group. A single group is taken without asking.
std::string TQWBBase::selecionarGrupo(const std::string&) {
  grupoSelecionado = -1;
  nomeGrupoSelecionado.clear();
  listaEmpresasArquivo.clear();
  if (listaGrupos.empty()) throw plat::Exception("Não foi encontrado nenhum Grupo de trabalho no arquivo.");
  if (listaGrupos.size() == 1) {
    grupoSelecionado = 0;
    nomeGrupoSelecionado = listaGrupos[0];
    return nomeGrupoSelecionado;
  }
  const std::string escolhido = escolhaGrupo ? escolhaGrupo->escolher(listaGrupos) : std::string();
  const auto item = std::find(listaGrupos.begin(), listaGrupos.end(), escolhido);
  if (escolhido.empty() || item == listaGrupos.end()) throw plat::Exception("Restauração Cancelada.");
  // The index matters, not just the name: the writer stores a group's position in this same list
  // as codigoGrupo, and carregarArquivos filters entries by it.
  grupoSelecionado = static_cast<int16_t>(item - listaGrupos.begin());
  nomeGrupoSelecionado = escolhido;
  return nomeGrupoSelecionado;
}

// Needs carregarArquivo and selecionarGrupo to have run, for the layout, the group's index and its
// folder name. The result refers to the member list, which the next call or a new selection
// clears.
const std::vector<std::string>& TQWBBase::carregarEmpresas() {
  progresso->executar("Carregando", "Carregando Empresas", [this] {
    listaEmpresasArquivo.clear();
    plat::CloseOnExit fechar{arquivoEntrada};
    abrirArquivoCopia("Não foi possível abrir 'Arquivo'.: ");
    std::vector<std::string> codigos, cnpjs;
    carregarIdentificadores(false, codigos, cnpjs);
    const std::string pastaGrupo = diretorioSistemaDestino + nomeGrupoSelecionado + "\\";
    for (std::size_t i = 0; i < codigos.size(); ++i) {
      if (!avancarProgresso(1) || processoInterrompido()) break;
      const std::string& c = codigos[i];
      // "0" stands for no CNPJ found at the destination. With "12345678000199" in the archive and
      // no register for company 3, the line becomes "0<>12345678000199(Identif.Diferentes)-3". The
      // general entry "0" is written with CNPJ "0", so it matches.
      std::string cnpjDestino = "0", nomeDestino;
      if (c == "0") {
        nomeDestino = "_DADOS GERAIS PARA TODAS AS EMPRESAS";
      } else {
        const std::string bytes = lerPrimeiroRegistro(c, pastaGrupo, "");
        if (!bytes.empty()) {
          // Fields end at the first NUL or at their maximum width, and are converted from CP1252
          // to UTF-8.
          auto texto = [&](int16_t posicao, std::size_t maximo) {
            std::string t = bytes.substr(static_cast<std::size_t>(posicao), maximo);
            return plat::cp1252::toUtf8(t.substr(0, t.find('\0')));
          };
          const std::string cnpj = texto(layoutCadastro.posicaoCnpj, 20);
          if (!cnpj.empty()) {
            cnpjDestino = cnpj;
            nomeDestino = texto(layoutCadastro.posicaoNome, 100);
          }
        }
      }
      if (cnpjs[i] == cnpjDestino)
        listaEmpresasArquivo.push_back(nomeDestino + "-" + c);
      else
        listaEmpresasArquivo.push_back(cnpjDestino + "<>" + cnpjs[i] + "(Identif.Diferentes)-" + c);
    }
    // Runs before the guard closes the archive, since the walk reads through arquivoEntrada.
    carregarArquivos(false);
  });
  return listaEmpresasArquivo;
}

// Both modes walk every entry unless interrupted, and both discard earlier lists and marks. With
// `verificar` the lists stay empty, as only the walk's own checks are wanted.
void TQWBBase::carregarArquivos(bool verificar) {
  iniciarProgresso(verificar ? "Verificando Arquivos" : "Carregando Arquivos", "", cabecalho.totalArquivos);
  arquivosEmpresas.clear();
  totalCompactado = 0;
  // The walk refuses an archive whose entries loop, overlap or lie outside
  // their area, so no listed position can make a restore write a file twice
  // or from the header's bytes.
  qwb::percorrerEntradas(arquivoEntrada, cabecalho,
                         [&](int64_t posicao, const qwb::TCabecalhoArquivoQWB& entrada, const std::string& nome) {
                           // Returning false ends the walk; returning true moves on, also for
                           // entries of other groups.
                           if (!avancarProgresso(1) || processoInterrompido()) return false;
                           cabecalhoArquivo = entrada;
                           if (verificar || entrada.codigoGrupo != grupoSelecionado) return true;
                           totalCompactado += entrada.TamanhoCompactado;
                           // A company gets its key with its first entry, so one without files in
                           // the group has none and the at() calls below throw for it. The three
                           // vectors grow together: one index means the same file in each.
                           TArquivosEmpresa& lista = arquivosEmpresas[entrada.codigoEmpresa];
                           lista.nomes.push_back(nome);
                           lista.posicoes.push_back(std::to_string(posicao));
                           lista.marcas.push_back("1");
                           return true;
                         });
}

void TQWBBase::obterListasEmpresa(int32_t codigo, std::vector<std::string>& nomes, std::vector<std::string>& posicoes,
                                  std::vector<std::string>& marcas) const {
  const TArquivosEmpresa& lista = arquivosEmpresas.at(codigo);
  nomes = lista.nomes;
  posicoes = lista.posicoes;
  marcas = lista.marcas;
}

// A negative index turns into a huge size_t, so at() throws for it as for one past the end.
void TQWBBase::marcarArquivo(int32_t codigo, int32_t indice, bool marcar) {
  arquivosEmpresas.at(codigo).marcas.at(static_cast<std::size_t>(indice)) = marcar ? "1" : "0";
}

void TQWBBase::marcarArquivosEmpresa(int32_t codigo, bool marcar) {
  for (auto& marca : arquivosEmpresas.at(codigo).marcas) marca = marcar ? "1" : "0";
}

// The position must be that of the named entry: the stored name is compared before any detail is
// shown. The call overwrites cabecalhoArquivo.
std::string TQWBBase::descreverArquivo(int64_t posicao, const std::string& nome) {
  plat::CloseOnExit fechar{arquivoEntrada};
  abrirArquivoCopia("Não foi possível abrir ");
  const std::string lido = qwb::lerEntrada(arquivoEntrada, posicao, cabecalhoArquivo);
  if (lido != nome) throw plat::Exception("Posição informada não corresponde ao arquivo informado.");
  std::string texto = "Arquivo: " + nome + " de " + plat::dateTimeToStr(deDataHoraDos(cabecalhoArquivo.dataHora)) +
                      "  com " + std::to_string(cabecalhoArquivo.TamanhoDescompactado) + " Byte(s)   ";
  const uint32_t a = cabecalhoArquivo.atributos;
  // Only the three low bits are described. The writer's 0x20 is left out, so 0x21 yields "(Somente
  // Leitura)" and 0x20 adds nothing.
  if (a & 0x7) {
    std::string palavras;
    if (a & 0x1) palavras += "Somente Leitura   ";
    if (a & 0x2) palavras += "Oculto   ";
    if (a & 0x4) palavras += "Arquivo de Sistema   ";
    texto += "(" + plat::trimRight(palavras) + ")";
  }
  return texto;
}
