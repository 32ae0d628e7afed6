// The e-Consignado download task over the payroll folder C:\SIS\DPQW with a
// stand-in downloader in its SISTEMA folder (a script noting each
// start), on a clock whose seconds pass at once. The downloader's answer
// (the CSV) is played by the test when a request appears.
#include "server/tasks/government/TTarefaDownloadEconsignado.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <span>
#include <tuple>

#include "platform/base/Secrets.h"
#include "platform/certs/CertStore.h"
#include "platform/certs/testing/CertificadosTeste.h"
#include "platform/ini/TextLines.h"
#include "platform/testing/Files.h"
#include "platform/testing/Processes.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/QWEstruturas.h"
#include "server/core/tarefas/TFabricaTarefas.h"
#include "server/core/testing/RelogioTeste.h"
#include "server/tasks/government/EstruturasGoverno.h"
#include "server/tasks/government/SubsistemaGoverno.h"
#include "server/tasks/government/TDMDownloadPagGuias.h"
#include "server/tasks/government/tests/ComprovantesTeste.h"
#include "server/tasks/government/tests/ServidorGovernoTeste.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using governo_teste::gravar;

// Runs the e-Consignado task against a payroll folder built for each test, with the test itself
// answering in place of the downloader. Companies, certificates and settings are written first,
// then executar builds a task and hooks the clock's sleep, so that whenever the task waits, a new
// request is noted in pedidos_ and answered with the CSV that resposta supplies. The tests then
// compare requests, logs, messages and the files left on disk. The clock must be set before a task
// is built, because the time limit is fixed at construction.
plat::TDateTime momento(int ano, int mes, int dia, int hora = 20) {
  return comprovantes_teste::momento(ano, mes, dia, hora);
}

const char* const kCnpjCertificado = "11222333000181";
// Compared with whole log lines, so it has to match the task's text exactly.
const std::string kDia20 =
    "Acesso ao site 'eConsignado' \u00e9 executado apenas ap\u00f3s o dia 20 do m\u00eas corrente e busca pela "
    "compet\u00eancia do m\u00eas seguinte.";

// The defaults describe a company that the task does query, so a test changes just the one value
// it is about.
struct Empresa {
  int codigo = 7;
  // 3 keeps only successful results, 4 keeps failed ones too, and 0 takes the group's default. 1,
  // 2 and 7 leave the company out.
  int eConsignado = 3;
  std::string inscricao = "99888777000166";
  int tipoInscricao = 0;
  std::string cpfResp;
  int natureza = 0;
  int filial = 0;
  int inicioESocial = 1;
  bool funcionarios = true;
  std::string pasta;  // the folder name; empty: the code
};

class EconsignadoDb : public governo_teste::ServidorGovernoTeste {
 protected:
  // The body can use baixador_ and dm_ because members are initialized before it runs. The task id
  // 35 given to execucaoAgendada is the one tarefa sets, and status reads the execution row of
  // company 0.
  EconsignadoDb() : ServidorGovernoTeste("C:\\SIS") {
    helpers_.push_back(baixador_);
    fs::create_directories(dpqw() / "SISTEMA");
    execucaoAgendada(35, 0);
    carregarEstruturas(nomesEstruturasGoverno(), VORN_ESTRUTURAS_GOVERNO, "");
    // The script appends its first argument to a file named after itself plus ".inicios". Counting
    // the lines therefore counts the starts, and a missing file means that it never ran.
    gravar(dpqw() / "SISTEMA" / baixador_, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$0.inicios\"\n");
    fs::permissions(dpqw() / "SISTEMA" / baixador_, fs::perms::owner_all);
    configurar("DownloaderEconsignado=" + baixador_ + "\r\nPortalEmpregador=https://portal.invalid/empregador\r\n");
    // The certificate passwords go into the test's own folder. The path is set here, before
    // certificado stores the first one.
    plat::secrets::setPath(tmp_.path() / "secrets.conf");
  }
  fs::path dpqw() const { return unidadeC() / "SIS" / "DPQW"; }
  fs::path finalDe(const std::string& grupo, const std::string& competencia) const {
    return dpqw() / grupo / "DOWNLOADSPORTALEMPREGABRASIL" / "ECONSIGNADO" / competencia;
  }

  // A certificate of the holder valid until `fim`.
  void certificado(const std::string& arquivo, const std::string& commonName, const std::string& cnpj,
                   const std::string& cpf, plat::TDateTime fim) {
    const fs::path pasta = servidor() / "certificados";
    fs::create_directories(pasta);
    plat::testcerts::Pedido p;
    p.commonName = commonName;
    p.cnpj = cnpj;
    p.cpf = cpf;
    p.inicio = plat::toTimeT(momento(2023, 1, 1));
    p.fim = plat::toTimeT(fim);
    // On failure the assertion leaves only this helper, and the calling test goes on without the
    // certificate.
    ASSERT_TRUE(plat::testcerts::gerarPkcs12(pasta / arquivo, p));
    // The password is filed under a name derived from the file name, which is how the certificate
    // store finds it again.
    plat::secrets::put(plat::CertStore::passwordSecret(arquivo), p.senha);
  }
  void certificadoDoEscritorio() {
    certificado("escritorio.pfx", std::string("ESCRITORIO:") + kCnpjCertificado, kCnpjCertificado, "",
                momento(2030, 1, 1));
  }

  // A company of the group, its CERTWIN row naming the office's certificate.
  void empresa(const std::string& grupo, const Empresa& e) {
    // The folder is normally named after the code. A test may give another name to separate the
    // folder from the code in the record.
    const fs::path pasta = dpqw() / grupo / (e.pasta.empty() ? std::to_string(e.codigo) : e.pasta);
    fs::create_directories(pasta);
    {
      QWDataSource ds("DSTeste");
      ds.SetTabela(&dm_.TBEmpresasDPQW);
      ds.SetDiretorioTipo(tdsExplicito);
      // The table is opened in exactly this folder. The path needs its closing slash, here and for
      // the certificate table below.
      ds.SetPastaExplicita(pasta.string() + "/");
      ds.SetValidarCampos(false);
      ds.Open(false);
      ds.Insert();
      ds.SV("Codigo", e.codigo);
      ds.SV("InscricaoFederal", e.inscricao);
      ds.SV("TipoInscFederal", e.tipoInscricao);
      ds.SV("CpfResp", e.cpfResp);
      ds.SV("NaturezaEstab", e.natureza);
      ds.SV("Filial", e.filial);
      ds.SV("DataInicioeSocial", e.inicioESocial);
      ds.Post();
      // The option has no text in the server's definition: its byte is set.
      QWDefCampos& campos = dm_.TBEmpresasDPQW.CamposDef;
      // The byte's position comes from the table definition, so it follows the field if the layout
      // changes.
      const int posicao = campos[campos.getPosicaoCampo("eConsignado")].Offset;
      // First reaches the row just inserted only while it is the folder's only one, so a company
      // folder should be new when this helper is called.
      ds.First();
      ds.Edit();
      const uint8_t byte = static_cast<uint8_t>(e.eConsignado);
      ds.GravarBytesRegistro(posicao, std::span<const uint8_t>(&byte, 1));
      ds.Post();
      ds.Close();
    }
    // An empty file is enough to make the company count as having employees.
    if (e.funcionarios) gravar(pasta / "FUNCI.QD", "");
    // The certificate row goes one level up, into the group's folder, where the companies of the
    // group share one table.
    QWDataSource ds("DSTeste");
    ds.SetTabela(&dm_.TBConfCertificadosWindows);
    ds.SetDiretorioTipo(tdsExplicito);
    ds.SetPastaExplicita((dpqw() / grupo).string() + "/");
    ds.SetValidarCampos(false);
    ds.Open(false);
    ds.Insert();
    ds.SV("CodEmpresa", e.codigo);
    ds.SV("InscricaoCertificado", kCnpjCertificado);
    ds.Post();
    ds.Close();
  }

  // Ids and description are set as for a scheduled run. The time limit is already taken from
  // relogio_ in the constructor, so moving the clock afterwards does not shift it.
  std::unique_ptr<TTarefaDownloadEconsignado> tarefa() {
    auto t = std::make_unique<TTarefaDownloadEconsignado>(&relogio_);
    t->setId(35);
    t->setIdHistoricoAgendamento(56);
    t->setDescricao("Download Econsignado");
    t->getSistema().setSigla("dpqw");
    return t;
  }
  // Runs a task built now; every request is noted and answered by
  // `resposta` (the CSV text for the company's inscription; none: no CSV).
  void executar() {
    auto t = tarefa();
    // Runs each time the task sleeps, so request and answer alternate on one thread without real
    // waiting.
    relogio_.aoDormir = [&] {
      for (const auto& grupo : TTarefaDownloadEconsignado::listarGruposDoSistema(dpqw())) {
        const fs::path base = dpqw() / grupo / "DOWNLOADSPORTALEMPREGABRASIL" / "ECONSIGNADO";
        const fs::path arquivo = base / "PROCESSANDO" / "parameters.json";
        if (!fs::exists(arquivo)) continue;
        const std::string texto = vorn_test::readText(arquivo);
        // A request equal to the last one noted is skipped, so one that is seen again during a
        // later sleep is not counted twice.
        if (!pedidos_.empty() && pedidos_.back() == texto) continue;
        pedidos_.push_back(texto);
        fs::remove(arquivo);
        if (!resposta) continue;
        // The closing quote in the search makes the whole inscription match, not just its
        // beginning. The file name takes the first eight digits and the period: 99888777000166 and
        // 042026 give 99888777_042026.csv.
        for (const auto& [inscricao, competencia, csv] : resposta())
          if (texto.find("\"company_enrollment\": \"" + inscricao + "\"") != std::string::npos)
            gravar(base / competencia / (inscricao.substr(0, 8) + "_" + competencia + ".csv"), csv);
      }
    };
    t->Executar();
    // Unhooked so that a task run later without this helper is not answered by it.
    relogio_.aoDormir = nullptr;
  }
  int status() { return sql("SELECT id_status FROM tb_tarefa_execucao WHERE cod_empresa = 0")[0][0].asInt(); }
  std::vector<std::string> avisos() { return logs(10002); }
  bool avisou(const std::string& texto) {
    const auto l = avisos();
    return std::find(l.begin(), l.end(), texto) != l.end();
  }
  // The periods of the requests, in order.
  std::vector<std::string> periodos() {
    std::vector<std::string> r;
    for (const auto& p : pedidos_) {
      // The searched text has 11 characters, so the position lands on the first digit of the
      // period, and six characters take month and year, such as 012027.
      const auto i = p.find("\"period\": \"") + 11;
      r.push_back(p.substr(i, 6));
    }
    return r;
  }

  // The day after the 20th, when queries begin, in December, so the next month also changes the
  // year: the period is 012027.
  RelogioTeste relogio_{momento(2026, 12, 21)};
  TDMDownloadPagGuias dm_;
  const std::string baixador_ = vorn_test::uniqueName("BaixadorConsignado") + ".exe";
  std::vector<std::string> pedidos_;
  std::function<std::vector<std::tuple<std::string, std::string, std::string>>()> resposta;
};

TEST_F(EconsignadoDb, TheGovernmentSubsystemRegistersTheKind) {
  // Emptied first so that kind 10026 can come only from the subsystem, and again at the end for
  // the tests that follow.
  removerCriadoresTarefas();
  criarSubsistemaGoverno()->registrarTarefas();
  const auto t = criarControllerPorTipo(10026);
  EXPECT_NE(dynamic_cast<TTarefaDownloadEconsignado*>(t.get()), nullptr);
  removerCriadoresTarefas();
}

// The day and month decide whether and which competence is queried.
TEST_F(EconsignadoDb, TheCompetenceOfTheDay) {
  certificadoDoEscritorio();
  empresa("G", {});
  // Up to day 20 nothing is asked, and 3599 seconds after 23:00 is still day 20. From day 21 the
  // next month is asked, so 21/12/2026 gives 012027. February 2026 is the exception: days 1 and 20
  // already ask for 022026 itself, and day 21 asks for 032026.
  const struct {
    plat::TDateTime quando;
    const char* periodo;  // null: only the day-20 warning
  } casos[] = {
      {momento(2026, 3, 20), nullptr},    {momento(2026, 12, 20, 23) + 3599.0 / 86400, nullptr},
      {momento(2026, 3, 21), "042026"},   {momento(2026, 12, 21), "012027"},
      {momento(2026, 2, 1, 0), "022026"}, {momento(2026, 2, 20), "022026"},
      {momento(2026, 2, 21), "032026"},   {momento(2026, 1, 25), "022026"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(plat::dateTimeToStr(c.quando));
    // Assigned before executar, which builds the task and hooks the sleep on the new clock.
    relogio_ = RelogioTeste(c.quando);
    pedidos_.clear();
    sql("DELETE FROM tb_log");
    executar();
    // No answer is set, so no CSV marks a period as done, and 022026 can be asked for in three of
    // the cases.
    EXPECT_EQ(periodos(), c.periodo ? std::vector<std::string>{c.periodo} : std::vector<std::string>{});
    EXPECT_EQ(avisou(kDia20), c.periodo == nullptr);
    EXPECT_EQ(status(), 10004);
  }
}

// Built on 21/12/2026 at 20:00, the task takes no company from 06:00 of the
// next day on.
TEST_F(EconsignadoDb, TheTimeLimit) {
  certificadoDoEscritorio();
  // Compared in milliseconds, since dates kept as fractions of a day may differ in their last
  // bits.
  EXPECT_EQ(plat::toMillis(tarefa()->HoraLimite), plat::toMillis(momento(2026, 12, 22, 6)));
  Empresa segunda;
  segunda.codigo = 8;
  segunda.inscricao = "55666777000188";
  empresa("G", {});
  empresa("G", segunda);
  auto t = tarefa();
  // Moved only after the task was built at 20:00. At 05:59:50 ten seconds are left, enough to take
  // company 7, and the limit passes before company 8 has its turn.
  relogio_.decorrido = std::chrono::hours(9) + 59min + 50s;  // 05:59:50
  t->Executar();
  EXPECT_TRUE(avisou("Processando Empresa 7 do grupo C:\\SIS\\DPQW\\G\\"));
  EXPECT_FALSE(avisou("Processando Empresa 8 do grupo C:\\SIS\\DPQW\\G\\"));
  EXPECT_TRUE(t->atingiuHoraLimite());
}

// The 02/2026 results are deleted once; the marker beside the server says so.
TEST_F(EconsignadoDb, TheOneShotCleanUp) {
  const fs::path marcador = servidor() / "LIMPECONS0226.QD";
  // Day 10 is before the query days, so these runs ask for nothing and show that the clean-up does
  // not depend on a query.
  relogio_ = RelogioTeste(momento(2026, 3, 10));
  // Without a group there is nothing to clean, and the marker must not appear, or the clean-up
  // would be lost for groups that come later.
  executar();  // no group folder yet
  EXPECT_FALSE(fs::exists(marcador));
  empresa("G", {});
  Empresa outra;
  outra.codigo = 3;
  outra.inscricao = "12345678000195";
  empresa("H", outra);
  // Two groups, to show that the clean-up goes through all of them and not just the first.
  const fs::path csv1 = finalDe("G", "022026") / "99888777_022026.csv";
  const fs::path csv2 = finalDe("H", "022026") / "12345678_022026.csv";
  const fs::path outroMes = finalDe("G", "032026") / "99888777_032026.csv";
  for (const auto& f : {csv1, csv2, outroMes}) gravar(f, "x;SUCESSO\r\n");
  executar();
  EXPECT_FALSE(fs::exists(csv1));
  EXPECT_FALSE(fs::exists(csv2));
  EXPECT_TRUE(fs::exists(outroMes));
  EXPECT_TRUE(fs::exists(marcador));
  EXPECT_EQ(vorn_test::readText(marcador), "");
  // The same file written again survives the third run, because the marker now exists. A result
  // fetched anew is therefore not lost.
  gravar(csv1, "x;SUCESSO\r\n");
  executar();
  EXPECT_TRUE(fs::exists(csv1));
}

// The company option with the group default, the exclusions, and what stays
// of a result that is not successful.
TEST_F(EconsignadoDb, TheOptionsAndExclusions) {
  certificadoDoEscritorio();
  struct Caso {
    const char* nome;
    Empresa empresa;
    const char* confGeral;  // null: no file
    const char* motivo;     // null: queried
    bool csvFica;
  };
  auto com = [](int opcao) {
    Empresa e;
    e.eConsignado = opcao;
    return e;
  };
  Empresa domestica = com(3), filial = com(3), semInicio = com(3), semFuncionarios = com(3);
  domestica.natureza = 23;
  // The branch also has no eSocial start, yet the reason logged is the branch, so that check comes
  // before the one for a missing start.
  filial.filial = 70;
  filial.inicioESocial = 0;
  semInicio.inicioESocial = 0;
  semFuncionarios.funcionarios = false;
  // Kept in a named string because the cases store only a pointer to its text, which must stay
  // alive while they are used.
  const std::string nao = ". 'eConsignado' marcado para n\u00e3o processar.";
  // With option 0 the ninth line of the group file decides: 0, a missing line or a missing file
  // keeps only successes, 1 keeps failed results too, and 2 leaves the company out. The company's
  // own 3 or 4 wins over the group, as "3 partial" shows with a ninth line of 1.
  const Caso casos[] = {
      {"0 with 9th line 0", com(0), "0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n", nullptr, false},
      {"0 with 8 lines", com(0), "0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n", nullptr, false},
      {"0 without file", com(0), nullptr, nullptr, false},
      {"0 with 9th line 1", com(0), "0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n1\r\n", nullptr, true},
      {"0 with 9th line 2", com(0), "0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n2\r\n", nao.c_str(), false},
      {"3 partial", com(3), "0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n1\r\n", nullptr, false},
      {"4 total", com(4), nullptr, nullptr, true},
      {"1", com(1), nullptr, nao.c_str(), false},
      {"2", com(2), nullptr, nao.c_str(), false},
      {"7", com(7), nullptr, nao.c_str(), false},
      {"domestic", domestica, nullptr, ". Cont\u00e9m natureza de Empregadores Dom\u00e9sticos.", false},
      {"branch before its eSocial start", filial, nullptr, ". \u00c9 uma filial.", false},
      {"no eSocial start", semInicio, nullptr, ". N\u00e3o cont\u00e9m Data In\u00edcio eSocial.", false},
      {"no employees", semFuncionarios, nullptr,
       ". N\u00e3o cont\u00e9m Filiais e n\u00e3o cont\u00e9m Funcion\u00e1rios.", false},
  };
  // The answer always ends in a failure, so whether the CSV is still there afterwards shows which
  // option was applied.
  resposta = [] {
    return std::vector<std::tuple<std::string, std::string, std::string>>{
        {"99888777000166", "012027", "linha;Falha na consulta\r\n"}};
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // Removes the previous case's CSV, group file and tables together. The group file is then
    // written only where the case has one.
    fs::remove_all(dpqw() / "G");
    if (c.confGeral != nullptr) gravar(dpqw() / "G" / "__CONFGERAL.QD", c.confGeral);
    empresa("G", c.empresa);
    sql("DELETE FROM tb_log");
    pedidos_.clear();
    executar();
    EXPECT_EQ(pedidos_.size(), c.motivo == nullptr ? 1u : 0u);
    if (c.motivo != nullptr) {
      EXPECT_TRUE(avisou("Empresa 7 do grupo C:\\SIS\\DPQW\\G\\" + std::string(c.motivo)));
    }
    EXPECT_EQ(fs::exists(finalDe("G", "012027") / "99888777_012027.csv"), c.csvFica);
    // The processing folder must be gone whether the company was queried or left out.
    EXPECT_FALSE(fs::exists(finalDe("G", "012027").parent_path() / "PROCESSANDO"));
    EXPECT_EQ(status(), 10004);
  }
  // A folder "007" is no company folder.
  fs::remove_all(dpqw() / "G");
  // The record still carries code 7 and only the folder name has leading zeros, so it is the name
  // that keeps the company out.
  Empresa zero = com(3);
  zero.pasta = "007";
  empresa("G", zero);
  sql("DELETE FROM tb_log");
  pedidos_.clear();
  executar();
  EXPECT_TRUE(pedidos_.empty());
  for (const auto& l : avisos()) EXPECT_EQ(l.find("Processando Empresa"), std::string::npos) << l;
}

// A result CSV is the task's memory between runs.
TEST_F(EconsignadoDb, TheResultFiles) {
  certificadoDoEscritorio();
  const fs::path csv = finalDe("G", "042026") / "99888777_042026.csv";
  // Only the last line decides: a success there means no new query, while "a;SUCESSO" followed by
  // "b;Falha" is asked again. A pending result is dropped on the 25th even with option 4. From the
  // 26th option 4 keeps it and option 3 does not. An empty answer is a file without a success,
  // unlike null, where no file is written.
  const struct {
    const char* nome;
    int dia;
    int opcao;
    const char* antes;     // the CSV before the run; null: none
    const char* resposta;  // the helper's CSV; null: none
    bool consultada;
    bool fica;
  } casos[] = {
      {"already successful", 23, 3, "a\r\nb;SUCESSO\r\n", nullptr, false, true},
      {"success answered", 23, 3, nullptr, "a;SUCESSO", true, true},
      {"pending on the 25th", 25, 4, nullptr, "a\r\nb;Consulta pendente\r\n", true, false},
      {"pending on the 26th, total log", 26, 4, nullptr, "a\r\nb;Consulta pendente\r\n", true, true},
      {"pending on the 26th, partial log", 26, 3, nullptr, "b;Consulta pendente\r\n", true, false},
      {"success before the last line", 23, 4, "a;SUCESSO\r\nb;Falha\r\n", "a;SUCESSO\r\nb;Falha\r\n", true, true},
      {"empty, total log", 23, 4, nullptr, "", true, true},
      {"empty, partial log", 23, 3, nullptr, "", true, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // Also deletes the CSV of the previous case, which would otherwise count as an earlier result.
    // That is why the CSV of this case is written only after the company.
    fs::remove_all(dpqw() / "G");
    Empresa e;
    e.eConsignado = c.opcao;
    empresa("G", e);
    if (c.antes != nullptr) gravar(csv, c.antes);
    relogio_ = RelogioTeste(momento(2026, 3, c.dia));
    pedidos_.clear();
    sql("DELETE FROM tb_log");
    sql("DELETE FROM tb_mensagens");
    // The lambda copies this pointer, which refers to a string literal, so it stays valid although
    // resposta outlives the loop pass.
    const char* texto = c.resposta;
    resposta = [texto] {
      std::vector<std::tuple<std::string, std::string, std::string>> r;
      if (texto != nullptr) r.emplace_back("99888777000166", "042026", texto);
      return r;
    };
    executar();
    EXPECT_EQ(pedidos_.size(), c.consultada ? 1u : 0u);
    EXPECT_EQ(fs::exists(csv), c.fica);
    EXPECT_EQ(avisou("Empresa 7 do grupo C:\\SIS\\DPQW\\G\\. Compet\u00eancia j\u00e1 foi processada."), !c.consultada);
    EXPECT_EQ(status(), 10004);
    // A failed or pending result reaches the log only. The user gets no message for it.
    EXPECT_EQ(mensagens(), std::vector<std::string>{});
  }
}

// The request, byte for byte: members in order, backslashes doubled once by
// the writer, "caepf" only for a company registered by CPF or CEI; the
// helper is started from SISTEMA with the processing folder.
TEST_F(EconsignadoDb, TheRequestFile) {
  certificadoDoEscritorio();
  // A 12-digit CEI with registration type 1. The request must carry the responsible person's CPF
  // as "company_enrollment" and not the CEI.
  Empresa cei;
  cei.codigo = 12;
  cei.inscricao = "123456789012";
  cei.tipoInscricao = 1;
  cei.cpfResp = "52998224725";
  empresa("G", {});
  empresa("G", cei);
  executar();
  // The part both requests share. A single backslash in the path is two in the file, which takes
  // four in this literal.
  const std::string comum =
      "{\r\n"
      "\t\"site_link\": \"https://portal.invalid/empregador\",\r\n"
      "\t\"download_path_intermediary\": "
      "\"C:\\\\SIS\\\\DPQW\\\\G\\\\DOWNLOADSPORTALEMPREGABRASIL\\\\ECONSIGNADO\\\\PROCESSANDO\\\\TEMP\\\\\",\r\n"
      "\t\"directory_process\": "
      "\"C:\\\\SIS\\\\DPQW\\\\G\\\\DOWNLOADSPORTALEMPREGABRASIL\\\\ECONSIGNADO\\\\PROCESSANDO\\\\\",\r\n"
      "\t\"directory_final\": "
      "\"C:\\\\SIS\\\\DPQW\\\\G\\\\DOWNLOADSPORTALEMPREGABRASIL\\\\ECONSIGNADO\\\\012027\\\\\",\r\n"
      "\t\"browser_path\": \"C:\\\\Program Files\\\\Google\\\\Chrome\\\\Application\\\\chrome.exe\",\r\n";
  ASSERT_EQ(pedidos_.size(), 2u);
  EXPECT_EQ(pedidos_[0], comum + "\t\"company_enrollment\": \"99888777000166\",\r\n"
                                 "\t\"certificate_enrollment\": \"11222333000181\",\r\n"
                                 "\t\"period\": \"012027\",\r\n"
                                 "\t\"source_system\": \"VORN\"\r\n"
                                 "\t}\r\n");
  // "caepf" comes last and holds the text "True", not a JSON boolean, so the line before it gains
  // a comma.
  EXPECT_EQ(pedidos_[1], comum + "\t\"company_enrollment\": \"52998224725\",\r\n"
                                 "\t\"certificate_enrollment\": \"11222333000181\",\r\n"
                                 "\t\"period\": \"012027\",\r\n"
                                 "\t\"source_system\": \"VORN\",\r\n"
                                 "\t\"caepf\": \"True\"\r\n"
                                 "\t}\r\n");
  const fs::path inicios = dpqw() / "SISTEMA" / (baixador_ + ".inicios");
  // The script runs as a process of its own and may write after the task has ended, so the test
  // waits until both starts are noted.
  ASSERT_TRUE(vorn_test::eventually(
      [&] { return fs::exists(inicios) && plat::splitLines(vorn_test::readText(inicios)).size() == 2; }));
  // The helper gets the folder as a Windows path with a closing backslash, not as the test's path
  // on disk.
  EXPECT_EQ(plat::splitLines(vorn_test::readText(inicios))[0],
            "C:\\SIS\\DPQW\\G\\DOWNLOADSPORTALEMPREGABRASIL\\ECONSIGNADO\\PROCESSANDO\\");
  EXPECT_TRUE(avisou("Processo conclu\u00eddo para a empresa 12 do grupo C:\\SIS\\DPQW\\G\\."));
}

TEST_F(EconsignadoDb, WithoutTheDownloaderNothingStarts) {
  certificadoDoEscritorio();
  empresa("G", {});
  // An empty name is reported between the quotes as it is, and the run ends before a request is
  // written or a helper is started.
  configurar("DownloaderEconsignado=\r\n");
  executar();
  EXPECT_EQ(mensagens(),
            std::vector<std::string>{"Exe '' n\u00e3o foi localizada no caminho C:\\SIS\\DPQW\\SISTEMA\\."});
  EXPECT_TRUE(pedidos_.empty());
  EXPECT_FALSE(fs::exists(dpqw() / "SISTEMA" / (baixador_ + ".inicios")));
  // The execution still ends with the same status as a normal run, so only the message tells the
  // user that nothing was done.
  EXPECT_EQ(status(), 10004);
  // No group at all.
  configurar("DownloaderEconsignado=" + baixador_ + "\r\n");
  fs::remove_all(dpqw() / "G");
  sql("DELETE FROM tb_mensagens");
  executar();
  EXPECT_EQ(mensagens(), std::vector<std::string>{"Nenhum grupo foi localizada no caminho C:\\SIS\\DPQW\\."});
  // No payroll folder.
  fs::remove_all(dpqw());
  sql("DELETE FROM tb_mensagens");
  executar();
  EXPECT_EQ(mensagens(), std::vector<std::string>{"Pasta 'DPQW' n\u00e3o foi localizada no caminho C:\\SIS\\."});
}

// The certificate counts by the CPF or CNPJ it carries, valid to the day.
TEST_F(EconsignadoDb, TheCertificateCheck) {
  // The end is 0.01 of a day after midnight, that is 00:14:24, while the clock stands at 20:00.
  // The certificate has expired by the hour but must still count for the whole day.
  certificado("hoje.pfx", "EMPRESA HOJE:11222333000181", "11222333000181", "", momento(2026, 12, 21, 0) + 0.01);
  certificado("ontem.pfx", "EMPRESA ONTEM:99888777000166", "99888777000166", "", momento(2026, 12, 20, 23));
  // 52998224725 stands inside this number from its third digit on. A search for part of the text
  // would take the certificate for another holder, so the full number has to match.
  certificado("outro.pfx", "EMPRESA OUTRA:00529982247250", "00529982247250", "", momento(2030, 1, 1));
  auto t = tarefa();
  EXPECT_TRUE(t->possuiCertificadoValido("11222333000181"));
  EXPECT_FALSE(t->possuiCertificadoValido("99888777000166"));
  EXPECT_FALSE(t->possuiCertificadoValido("52998224725"));  // inside another holder's digits
  EXPECT_FALSE(t->possuiCertificadoValido(""));
  // A company whose certificate expired is logged and not queried.
  Empresa e;
  empresa("G", e);
  // Points the row that empresa has just written at the expired certificate. It is the only row of
  // the group, so First finds it.
  QWDataSource ds("DSTeste");
  ds.SetTabela(&dm_.TBConfCertificadosWindows);
  ds.SetDiretorioTipo(tdsExplicito);
  ds.SetPastaExplicita((dpqw() / "G").string() + "/");
  ds.SetValidarCampos(false);
  ds.Open(false);
  ds.First();
  ds.Edit();
  ds.SV("InscricaoCertificado", "99888777000166");
  ds.Post();
  ds.Close();
  executar();
  EXPECT_TRUE(pedidos_.empty());
  // The company's inscription and the certificate's are the same number here, so this line does
  // not show which of the two the log prints.
  EXPECT_EQ(logs(10001), std::vector<std::string>{
                             "N\u00e3o foi encontrado um Certificado dentro da validade para Empresa 99888777000166"});
}

}  // namespace
