#pragma once
// Fixture of the synchronisation task's database tests: the systems folder
// C:\S\ of CadastroTeste, an EFQW group G1 with company 15 and a DPQW group
// D1 where the same company has code 7, each table written through the
// synchronisation module's own definitions, the registry row that ties them,
// and readers of the records as the files hold them.
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/Cp1252.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "server/core/tests/CadastroTeste.h"
#include "server/sync/TDMSincronizacaoCadastroEmpresas.h"
#include "server/sync/TDados.h"
#include "server/sync/TTarefaSincronizacaoController.h"

class SincronizacaoTeste : public CadastroTeste {
 protected:
  static constexpr const char* kCnpj = "11.222.333/0001-81";
  static constexpr const char* kGrupoDP = "S\\DPQW\\D1";
  static constexpr const char* kEmpresaDP = "S\\DPQW\\D1\\7";

  SincronizacaoTeste() { tarefa_ = std::make_unique<TTarefaSincronizacaoController>(); }

  TDMSincronizacaoCadastroEmpresas& m() { return modulo_; }

  // The records of the table in the folder, as the engine reads them.
  std::vector<std::vector<uint8_t>> registros(QWTable& tabela, const std::string& pasta) {
    const VARIAVEISGLOBAIS::ContextoPastas guarda;
    VARIAVEISGLOBAIS::DiretorioPrincipal = local(pasta).string() + "/";
    QWDataSource ds("DSLer");
    ds.SetTabela(&tabela);
    ds.SetDiretorioTipo(tdsPrincipal);
    std::vector<std::vector<uint8_t>> r;
    if (!ds.Existe()) return r;
    ds.Open(true);
    for (ds.First(); !ds.Eof(); ds.Next()) r.push_back(ds.BufferRegistro());
    ds.Close();
    return r;
  }
  // "campo=valor|..." of each record of a history, in the file's order.
  std::vector<std::string> linhas(QWTable& tabela, const std::string& pasta, const std::vector<std::string>& campos) {
    const VARIAVEISGLOBAIS::ContextoPastas guarda;
    VARIAVEISGLOBAIS::DiretorioPrincipal = local(pasta).string() + "/";
    QWDataSource ds("DSLer");
    ds.SetTabela(&tabela);
    ds.SetDiretorioTipo(tdsPrincipal);
    std::vector<std::string> r;
    if (!ds.Existe()) return r;
    ds.Open(true);
    for (ds.First(); !ds.Eof(); ds.Next()) {
      std::string l;
      for (const auto& c : campos) l += (l.empty() ? "" : "|") + ds.GV(c).texto();
      r.push_back(l);
    }
    ds.Close();
    return r;
  }

  // The EFQW company 15 of group G1, with its histories in its folder.
  void empresaEFQW(const Campos& extras = {}) {
    Campos c = {{"Codigo", 15},
                {"CNPJ", kCnpj},
                {"Nome", "NOVA LTDA"},
                {"NomeExtenso", "NOVA LIMITADA"},
                {"Fantasia", "NOVA"},
                {"Logradouro", "RUA"},
                {"Endereco", "DAS FLORES"},
                {"Numero", "10"},
                {"Complemento", "SALA 2"},
                {"Bairro", "CENTRO"},
                {"CEP", "01001000"},
                {"CodigoIBGE", "3550308"},
                {"Municipio", "SAO PAULO"},
                {"UF", "SP"},
                {"Telefone", "1133334444"},
                {"eMail1", "a@b.c"},
                {"Web", "www.b.c"},
                {"DataBaixa", "31122023"},
                {"MotivoBaixa", "ENCERRADA"},
                {"DataInscricaoJuntaCartorio", "10022020"},
                {"InscricaoJuntaCartorio", "3520000"},
                {"TipoOrgaoRegistro", 1}};
    for (auto& e : extras) c.push_back(e);
    gravar(m().TBEmpresasEFQW, "S\\EFQW\\G1", c);
    gravar(m().TBEmpRANomEFQW, "S\\EFQW\\G1\\15", {{"CodigoEmpresa", 15}, {"Data", "05052021"}, {"Nome", "X"}});
    gravar(m().TBEmpRAInscEFQW, "S\\EFQW\\G1\\15",
           {{"CodigoEmpresa", 15}, {"Data", "10022020"}, {"Chancela", "CH1"}, {"Protocolo", "PR1"}});
  }
  // The DPQW company as DPQW holds it before the run: code 7, the third of
  // its group table, and its own folder's table.
  Campos antigaDPQW(int codigo = 7) const {
    return {{"Codigo", codigo},         {"InscricaoFederal", kCnpj},
            {"Nome", "VELHA LTDA"},     {"NomeExtenso", "VELHA LIMITADA"},
            {"Fantasia", "VELHA"},      {"Endereco", "RUA VELHA"},
            {"CodigoIBGE", 3304557},    {"Estado", "RJ"},
            {"DataInicio", "15012010"}, {"Responsavel", "FICA"}};
  }
  void empresaDPQW(int codigo = 7) {
    gravar(m().TBEmpresasDPQW, kGrupoDP, {{"Codigo", 3}, {"Nome", "OUTRA"}});
    gravar(m().TBEmpresasDPQW, kGrupoDP, {{"Codigo", 5}, {"Nome", "MAIS UMA"}});
    gravar(m().TBEmpresasDPQW, kGrupoDP, antigaDPQW(codigo));
    gravar(m().TBEmpresasDPQW, std::string(kGrupoDP) + "\\" + std::to_string(codigo), antigaDPQW(codigo));
  }
  // One row of an eSocial integrity check in the folder.
  void check(const std::string& pasta, int empresa, const std::string& arquivo, int idade) {
    gravar(m().TBCheck, pasta, {{"Empresa", empresa}, {"Arquivo", arquivo}, {"Idade", idade}, {"Tamanho", 99}});
  }
  std::vector<std::string> idades(const std::string& pasta) {
    return linhas(m().TBCheck, pasta, {"Empresa", "Arquivo", "Idade"});
  }
  // The registry row of the CNPJ: EFQW G1/15, DPQW as given, markers elsewhere.
  void registro(const std::string& baseDP = "D1", int codigoDP = 7, bool sincronizar = true) {
    registroEmpresa(kCnpj, {{{"G1", 15}, {baseDP, codigoDP}, {kNenhum, 0}, {kNenhum, 0}, {kNenhum, 0}}}, sincronizar);
  }
  // A registry row of the CNPJ: base and code of EFQW, DPQW, SCQW, ATQW and
  // GEQW, in that order, and the two flags.
  using Bases = std::array<std::pair<std::string, int>, 5>;
  static constexpr const char* kNenhum = "NENHUM*RESULTADO";
  void registroEmpresa(const std::string& cnpj, const Bases& b, bool sincronizar = true, bool inicial = false) {
    sql("INSERT INTO tb_sincronizacao (cnpj, sincronizar, baseefqw, codigoempresaefqw, basedpqw, codigoempresadpqw, "
        "basescqw, codigoempresascqw, baseatqw, codigoempresaatqw, basegeqw, codigoempresageqw, "
        "sincronizacaoinicial) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13) RETURNING 1",
        {cnpj, sincronizar, b[0].first, b[0].second, b[1].first, b[1].second, b[2].first, b[2].second, b[3].first,
         b[3].second, b[4].first, b[4].second, inicial});
  }
  // EFQW G1/15, DPQW D1/7 and SCQW C1/4 take part; ATQW and GEQW have none.
  void registroTresSistemas() {
    registroEmpresa(kCnpj, {{{"G1", 15}, {"D1", 7}, {"C1", 4}, {kNenhum, 0}, {kNenhum, 0}}});
  }
  // The SCQW company 4 of group C1, in its group and its own folder.
  void empresaSCQW(const Campos& extras = {}) {
    Campos c = {{"Codigo", 4},
                {"InscFed", kCnpj},
                {"Nome", "CONTABIL LTDA"},
                {"Extenso", "CONTABIL LIMITADA"},
                {"NomeFantasia", "CONTABIL"},
                {"Endereco", "AV CONTABIL"},
                {"Cep", "20000000"},
                {"CodigoMunicipioIBGE", "3304557"},
                {"CodigoFederal", "6001"},
                {"Cidade", "RIO"},
                {"Estado", "RJ"},
                {"email", "c@d.e"},
                {"DataJunta", "01032015"},
                {"InsJunta", "3300000"},
                {"DataInicio", "01012015"}};
    for (auto& e : extras) c.push_back(e);
    gravar(m().TBEmpresasSCQW, "S\\SCQW\\C1", c);
    gravar(m().TBEmpresasSCQW, "S\\SCQW\\C1\\4", c);
  }
  // empresaEFQW with the company folder's own record, which the EFQW writer
  // rewrites.
  void empresaEFQWCompleta(const Campos& extras = {}) {
    empresaEFQW(extras);
    gravar(m().TBEmpresasEFQW, "S\\EFQW\\G1\\15", {{"Codigo", 15}, {"CNPJ", kCnpj}, {"AnoInicial", 2019}});
  }
  void listaEFQW(const std::string& texto, const char* nome = "CadastroEmpAlterado.txt") {
    escrever(local("S\\EFQW\\SISTEMA") / nome, texto);
  }
  // The record of the synchronisation as an EFQW read would give it.
  TDados dados() const {
    TDados d;
    d.SistemaOrigem = SistemaCadastro::EFQW;
    d.Grupo = "G1";
    d.CodigoEmpresa = 15;
    d.InscricaoFederal = kCnpj;
    d.Nome = "VELHA LTDA";
    d.NomeExtenso = "VELHA LIMITADA";
    d.NomeFantasia = "VELHA";
    d.Endereco = "RUA VELHA";
    d.CodigoIbge = "3304557";
    d.Estado = "RJ";
    return d;
  }
  std::vector<std::string> logsDoTipo(int tipo) {
    std::vector<std::string> r;
    for (const auto& l : sql("SELECT mensagem FROM tb_log WHERE tipo_log = $1 ORDER BY id_log", {tipo}))
      r.push_back(l[0].asString());
    return r;
  }
  std::vector<std::string> textosMensagens() {
    std::vector<std::string> r;
    for (const auto& l : sql("SELECT mensagem FROM tb_mensagens ORDER BY id_mensagem")) r.push_back(l[0].asString());
    return r;
  }

  TDMSincronizacaoCadastroEmpresas modulo_;
  std::unique_ptr<TTarefaSincronizacaoController> tarefa_;
};
