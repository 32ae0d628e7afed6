// Opening and closing a data source, file names and folders, and the raw
// reads and writes every other part goes through.

#include <cstring>

#include "platform/base/Exception.h"
#include "platform/files/FileNames.h"
#include "qwvcl/recordengine/AbreArq.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/QWFiltro.h"

namespace {

// Data files live in the folders the programs name, always absolute here.
bool caminhoAbsoluto(const std::string& nome) { return !nome.empty() && nome[0] == '/'; }

}  // namespace

std::string QWDataSource::GetDiretorio() const {
  std::string pasta;
  switch (DiretorioTipo) {
    case tdsTabela: pasta = tabela_ ? tabela_->getDiretorio() : std::string(); break;
    case tdsPrincipal: pasta = vg.DiretorioPrincipal; break;
    case tdsSecundario: pasta = vg.DiretorioSecundario; break;
    case tdsSecundarioMovel: pasta = vg.DiretorioSecundarioMovel; break;
    case tdsExplicito: pasta = pastaExplicita; break;
    case tdsDadosGerais: pasta = vg.DiretorioDadosGerais; break;
  }
  // Folders are often built by joining texts, which doubles separators; a
  // leading pair (a network path) is kept.
  std::string limpa;
  limpa.reserve(pasta.size());
  for (std::size_t i = 0; i < pasta.size(); ++i) {
    char c = pasta[i];
    bool separador = c == '\\' || c == '/';
    if (i >= 2 && separador && pasta[i - 1] == c) continue;
    limpa += c;
  }
  return limpa;
}

std::string QWDataSource::MontaNomeArq(const std::string& extensao) const {
  exigirTabela();
  return tabela_->MontaNomeArq(GetDiretorio(), extensao, diaNomeArq_, mesNomeArq_, anoNomeArq_, GetNameCompForm());
}

bool QWDataSource::AbreArq(plat::File& arquivo, const std::string& caminho, bool somenteLeitura, bool silencioso) {
  try {
    return ::AbreArq(arquivo, caminho, somenteLeitura, silencioso, tabela_ ? tabela_->NomeOpcao : std::string());
  } catch (const plat::Exception&) {
    throw;
  } catch (const std::exception& e) {
    throw plat::Exception(std::string("Erro on AbreArq. ") + e.what());
  }
}

int64_t QWDataSource::Grava(plat::File& arquivo, int64_t posicao, const void* dados, std::size_t n,
                            const std::string& nomeArquivo, bool exato) {
  if (&arquivo != &arquivoMemo) forcarAtualizacaoRegistros();
  int64_t gravados = arquivo.writeAt(dados, n, posicao);
  if (gravados < 0 || (exato && gravados != static_cast<int64_t>(n)))
    throw plat::Exception("QWErroFinalErro de Grava\u00e7\u00e3o em Disco: " + nomeArquivo);
  return gravados;
}

int64_t QWDataSource::lerDoArquivo(plat::File& arquivo, int64_t posicao, void* dados, std::size_t n,
                                   const std::string& nomeArquivo, bool exato) {
  int64_t lidos = posicao < 0 ? -1 : arquivo.readAt(dados, n, posicao);
  if (lidos < 0 || (exato && lidos != static_cast<int64_t>(n)))
    throw plat::Exception("QWErroFinalErro de Leitura em Disco: " + nomeArquivo);
  return lidos;
}

const uint8_t* QWDataSource::registroMapeado(int32_t registro) {
  // Controls mode closes the file between steps and reads as before.
  if (Controles) return nullptr;
  return mapa_.registro(arquivoDados, tamanhoArquivo, tamanhoRegistro_, registro);
}

bool QWDataSource::lerMapeado(int32_t registro) {
  const uint8_t* p = registroMapeado(registro);
  if (!p || bufferRegistro.size() != static_cast<std::size_t>(tamanhoRegistro_)) return false;
  std::memcpy(bufferRegistro.data(), p, bufferRegistro.size());
  return true;
}

void QWDataSource::OpenInterno() {
  if (preparado_) return;
  if (tabela_ && !arquivoDados.isOpen()) {
    camposMemo.clear();
    camposAutoInc.clear();
    camposLK.clear();
    tabela_->CamposDef.setAtualizarCampos(true);
    tabela_->CamposDef.atualizarCampos();
    tabela_->IndicesDef.setAtualizarIndices(true);
    tabela_->IndicesDef.atualizarIndices();
    int nLinks = 0;
    for (int k = 0; k < tabela_->CamposDef.Count(); ++k) {
      QWDefineCampos& campo = tabela_->CamposDef[k];
      if (campo.getTipo() == qwHiperTexto) camposMemo.push_back(k);
      if (campo.getTipo() == qwCodigoAutoInc || campo.getTipo() == qwCodigoAutoIncLong) camposAutoInc.push_back(k);
      // A lookup link does not get links of its own.
      if (nome_.find("___DSLK") == std::string::npos && !campo.getLKCampo().empty()) {
        if (nLinks == MaxLinks)
          throw plat::Exception("QWErroFinalMuitos Links (LK) em " + GetNameCompForm() +
                                " - Tabela:" + tabela_->Name());
        camposLK.push_back(k);
        campo.setIndiceLK(nLinks);
        auto link = std::make_unique<QWDataSource>("___DSLK" + std::to_string(nLinks));
        link->SetTabela(dynamic_cast<QWTable*>(campo.getLKTabela()));
        links[static_cast<std::size_t>(nLinks)] = std::move(link);
        ++nLinks;
      }
    }
  }
  dispararEvento(BeforeOpen, &QWTable::BeforeOpen);
  exigirTabela();
  preparado_ = true;
  tamanhoRegistro_ = tabela_->getTamanhoRegistro();
  if (bufferRegistro.empty()) {
    bufferRegistro.assign(static_cast<std::size_t>(tamanhoRegistro_), 0);
    imagemAnterior.assign(static_cast<std::size_t>(tamanhoRegistro_), 0);
    limparBuffer();
    imagemAnterior = bufferRegistro;
  }
  dispararEvento(AfterOpen, &QWTable::AfterOpen);
  SetState(qwBrowse);
}

bool QWDataSource::Open(bool somenteLeitura, bool silencioso) {
  somenteLeitura_ = somenteLeitura;
  if (estado_ == qwInactive) OpenInterno();
  if (arquivoDados.isOpen()) {
    atualizarRegistrosAtivos();
    return true;
  }
  tamanhoArquivo = 0;
  carimboDaAbertura_ = false;
  nomeArquivo = MontaNomeArq(".QD");
  // Without a folder the name would be read from the process's working
  // folder, which holds no data: a missing folder is an error, never a file
  // there.
  if (!caminhoAbsoluto(nomeArquivo))
    throw plat::Exception("Pasta dos arquivos n\u00e3o definida para '" + nomeArquivo + "' em " + nome_);
  const bool porData = tabela_->getCompNomeArq() != tcnaNormal;
  // Reading a table that was never written must leave no trace: no file and
  // no folder is created for it.
  if (somenteLeitura && !VARIAVEISGLOBAIS::DadosExistemNaCorrida(nomeArquivo)) {
    ausente_ = true;
    arquivoBase.close();
    atualizarRegistrosAtivos();
    return true;
  }
  ausente_ = false;
  if (porData) {
    // The undated base file is held while a dated table is open; the lookup
    // links (names with "_" in the first three characters) do not hold it.
    if (!arquivoBase.isOpen() && nome_.substr(0, 3).find('_') == std::string::npos) {
      exigirTabela();
      std::string base = GetDiretorio() + tabela_->getArquivo() + ".QD";
      if (!somenteLeitura || plat::fileExists(base)) AbreArq(arquivoBase, base, somenteLeitura, false);
    }
  } else {
    arquivoBase.close();
  }
  if (!AbreArq(arquivoDados, nomeArquivo, somenteLeitura, silencioso)) {
    if (silencioso) return false;
    throw plat::Exception("QWErroFinalErro abrindo arquivo '" + nomeArquivo + "' " + nome_);
  }
  if (!somenteLeitura) VARIAVEISGLOBAIS::DadosCriadosNaCorrida(nomeArquivo);
  tamanhoArquivo = arquivoDados.size();
  verificarTamanhoDados(tamanhoArquivo);
  atualizarRegistrosAtivos();
  carimboDaAbertura_ = true;
  return true;
}

void QWDataSource::CloseInterno() {
  if (!Controles) return;
  mapa_.esquecer();
  arquivoDados.close();
  if (!dono_.empty()) arquivoBase.close();
  arquivoMemo.close();
}

void QWDataSource::FecharArquivos() {
  mapa_.esquecer();
  arquivoDados.close();
  arquivoBase.close();
  arquivoMemo.close();
}

void QWDataSource::Close() {
  dispararEvento(BeforeClose, &QWTable::BeforeClose);
  expressoes_[0].reset();
  expressoes_[1].reset();
  fecharLinks();
  FechaBD();
  dispararEvento(AfterClose, &QWTable::AfterClose);
}

void QWDataSource::fecharLinks() {
  for (auto& link : links)
    if (link) link->FechaBD();
}

void QWDataSource::FechaBD() {
  const bool lido = somenteLeitura_;
  guardarCarga();
  mapa_.esquecer();
  arquivoDados.close();
  arquivoMemo.close();
  if (!dono_.empty()) arquivoBase.close();
  SetState(qwInactive);
  preparado_ = false;
  somenteLeitura_ = false;
  primeiraCarga_ = true;
  semVerificarRequeridos = false;
  semVerificarDatas = false;
  for (auto& t : textosMemo) t.clear();
  for (auto& t : textosMemoLidos) t.clear();
  memoAlterado.fill(false);
  memoLido.fill(false);
  bufferRegistro.clear();
  imagemAnterior.clear();
  vista_.limpar();
  registroAtual_ = -1;
  SetPosicaoAtual(0);
  // A table opened only to be read is left as it was found: an empty data
  // file may be one another program has just created and is about to fill.
  if (tabela_ && !tabela_->MantemArquivoVazio && !lido) try {
      // Only an empty file that nobody holds is removed: a file another program
      // has open cannot be opened without sharing and is kept.
      std::string nome = MontaNomeArq(".QD");
      plat::File f;
      if (caminhoAbsoluto(nome) &&
          f.open(nome, plat::FileAccess::ReadWrite, plat::FileShare::DenyAll) == plat::OpenStatus::Ok &&
          f.size() == 0) {
        f.close();
        plat::removeFile(nome);
        plat::removeFile(MontaNomeArq(".QM"));
        plat::removeFile(MontaNomeArq(".QE"));
        for (int i = 0; i < tabela_->IndicesDef.Count(); ++i) {
          const QWDefineIndices& ind = tabela_->IndicesDef[i];
          if (ind.getPermanente()) plat::removeFile(MontaNomeArq(ind.getExtensaoIndice()));
        }
      }
    } catch (const plat::Exception&) {
      // A name that cannot be composed names no file to remove.
    }
  forcarAtualizacaoRegistros();
}

void QWDataSource::EliminaTabela() {
  exigirTabela();
  VerificaLimitesDataNomeArquivo();
  plat::removeFile(MontaNomeArq(".QD"));
  plat::removeFile(MontaNomeArq(".QM"));
  plat::removeFile(MontaNomeArq(".QE"));
  for (int i = 0; i < tabela_->IndicesDef.Count(); ++i)
    plat::removeFile(MontaNomeArq(tabela_->IndicesDef[i].getExtensaoIndice()));
}

bool QWDataSource::Existe() {
  nomeArquivo = MontaNomeArq(".QD");
  return plat::fileExists(nomeArquivo);
}
