// The payment-receipt task's helper handshakes: the communicator's
// credentials, "Parametros.json" and wait; the e-CAC helper's
// "parameters.json" and wait. Stand-in helpers are small scripts; the seconds
// of the waits pass at once.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/base/Cp1252.h"
#include "platform/ini/TextLines.h"
#include "platform/testing/Files.h"
#include "platform/testing/Processes.h"
#include "server/tasks/government/tests/ComprovantesTeste.h"

using namespace comprovantes_teste;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Calls the helper handshakes directly on a task set up for company 7. Time is the test clock's,
// but an installed helper is a real process, so its traces have to be waited for in real time.
class ComprovantesAuxiliaresDb : public ComprovantesDb {
 protected:
  ComprovantesAuxiliaresDb() {
    pastasEmpresa7();
    // The period is held as yyyymmdd. The communicator's file shows it as 2024-02-14 and the e-CAC
    // helper's file as 14/02/2024.
    tarefa_->DataIni = "20240214";
    tarefa_->DataFim = "20240613";
    tarefa_->CnpjEmpresa = "99888777000166";
    tarefa_->CnpjCertificado = "11222333000181";
    // The certificate check looks for the file itself, so C:\certs\escritorio.pfx has to exist
    // under the test's C: folder; the case with outro.pfx fails for want of it.
    gravar(unidadeC() / "certs" / "escritorio.pfx", "pfx");
  }
  // A stand-in helper that notes each start's argument in "<name>.inicios".
  std::string instalarHelper(const std::string& chave) {
    const std::string nome = vorn_test::uniqueName("Auxiliar") + ".exe";
    const fs::path helper = servidor() / nome;
    // One line is appended per start, so the file counts the starts as well as keeping their
    // arguments. printf with %s leaves the backslashes of a Windows path alone, which echo in some
    // shells would interpret.
    gravar(helper, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$0.inicios\"\n");
    // Without the execute permission the script could not be started as a program.
    fs::permissions(helper, fs::perms::owner_all);
    configurar(chave + "=" + nome +
               "\r\nPaginaPagamentosEcac=https://pagamentos.invalid/servico/pagamentos/#/consulta\r\n");
    helpers_.push_back(nome);
    return (servidor() / (nome + ".inicios")).string();
  }
  // Waits for the lines because the helper writes them in its own time, however far the test clock
  // has jumped. A timeout marks the test failed but still returns what was written, so the
  // caller's comparison shows what is missing.
  std::vector<std::string> inicios(const std::string& arquivo, std::size_t esperados) {
    EXPECT_TRUE(vorn_test::eventually(
        [&] { return fs::exists(arquivo) && plat::splitLines(vorn_test::readText(arquivo)).size() >= esperados; }));
    return fs::exists(arquivo) ? plat::splitLines(vorn_test::readText(arquivo)) : std::vector<std::string>{};
  }
};

// The golden request of a receipt query, its mode while the helper runs, a
// password with a quote read back by a JSON reader, and the file gone after.
TEST_F(ComprovantesAuxiliaresDb, TheQueryParameterFile) {
  // The password is se"nh\a: the quote and the backslash are the two characters here that JSON
  // needs escaped, and the file must show it as se\"nh\\a.
  serpconf("11222333000181", "se\"nh\\a", "chave-api", "segredo-api", "C:\\certs\\escritorio.pfx");
  std::string lido;
  fs::perms modo{};
  // At 2.5 s the 2-second start pause is over and the polling has begun, so the parameter file
  // exists. It has to be read from inside the wait, since it is deleted before the query returns.
  relogio_.em(2500ms, [&] {
    const fs::path arquivo = processo() / "Parametros.json";
    lido = vorn_test::readText(arquivo);
    modo = fs::status(arquivo).permissions();
  });
  ASSERT_TRUE(tarefa_->consultarComprovantesSerpro());
  EXPECT_EQ(lido, "{\r\n"
                  "\t\"local_processo\": \"C:\\\\QWSFTW\\\\EFQW\\\\G1\\\\7\\\\COMPROVANTES_ECAC\\\\PROCESSO\\\\\",\r\n"
                  "\t\"inscricao_contratante\": \"11222333000181\",\r\n"
                  "\t\"inscricao_autor_pedido\": \"11222333000181\",\r\n"
                  "\t\"inscricao_contribuinte\": \"99888777000166\",\r\n"
                  "\t\"consumer_key\": \"chave-api\",\r\n"
                  "\t\"consumer_secret\": \"segredo-api\",\r\n"
                  "\t\"caminho_certificado_pfx\": \"C:\\\\certs\\\\escritorio.pfx\",\r\n"
                  "\t\"senha_certificado\": \"se\\\"nh\\\\a\",\r\n"
                  "\t\"servico\": \"PAGTOWEB\",\r\n"
                  "\t\"sub_servico\": \"ConsultarComprovantes\",\r\n"
                  "\t\"nome_arquivo_dados\": \"null\",\r\n"
                  "\t\"periodo_apuracao\": \"null\",\r\n"
                  "\t\"data_consolidacao\": \"null\",\r\n"
                  "\t\"ano_consulta\": \"null\",\r\n"
                  "\t\"numero_identificador\": \"null\",\r\n"
                  "\t\"data_inicial\": \"2024-02-14\",\r\n"
                  "\t\"data_final\": \"2024-06-13\",\r\n"
                  "\t\"categoria_declaracao\": \"null\",\r\n"
                  "\t\"nome_arq_xml_dctfweb\": \"null\",\r\n"
                  "\t\"ambiente\": \"Producao\"\r\n"
                  "\t}\r\n");
  // The file holds the password and the API secret in plain text, so nobody but its owner may read
  // or write it.
  EXPECT_EQ(modo, fs::perms::owner_read | fs::perms::owner_write);
  // The file is written in Windows-1252 while the JSON reader expects UTF-8, hence the conversion
  // before parsing.
  const auto json = nlohmann::json::parse(plat::cp1252::toUtf8(lido));
  EXPECT_EQ(json["senha_certificado"], "se\"nh\\a");
  EXPECT_EQ(json["local_processo"], "C:\\QWSFTW\\EFQW\\G1\\7\\COMPROVANTES_ECAC\\PROCESSO\\");
  EXPECT_FALSE(fs::exists(processo() / "Parametros.json"));
  // No helper named: one start attempt waited 21 polls after its pause.
  EXPECT_EQ(relogio_.decorrido, 23s);
  // Every log row is searched, whatever its type, because neither the password nor the keys may
  // reach the log.
  for (const auto& linha : sql("SELECT mensagem FROM tb_log")) {
    for (const char* segredo : {"se\"nh", "segredo-api", "chave-api"})
      EXPECT_EQ(linha[0].asString().find(segredo), std::string::npos) << linha[0].asString();
  }
}

// A failed credential check returns false, leaves its text in MensagemErro, logs that text once as
// type 10001 and writes no parameter file. A record without the contractor's number gets the same
// text as no record at all.
TEST_F(ComprovantesAuxiliaresDb, TheCredentialChecks) {
  const char* chaves = "Chaves de acesso ao Serpro n\u00e3o foram encontradas, informe os dados na tela 'Outras "
                       "Op\u00e7\u00f5es->Configura\u00e7\u00f5es Serpro'.";
  EXPECT_FALSE(tarefa_->consultarComprovantesSerpro());  // no SERPCONF at all
  EXPECT_EQ(tarefa_->MensagemErro, chaves);
  const struct {
    const char* inscricao;
    const char* segredo;
    const char* certificado;
    const char* mensagem;
  } casos[] = {
      {"", "s", "C:\\certs\\escritorio.pfx", chaves},
      {"11222333000181", "", "C:\\certs\\escritorio.pfx",
       "Informe todos os campos na tela 'Outras Op\u00e7\u00f5es->Configura\u00e7\u00f5es Serpro'."},
      {"11222333000181", "s", "C:\\certs\\outro.pfx",
       "Arquivo .pfx do certificado, informado na tela 'Outras Op\u00e7\u00f5es->Configura\u00e7\u00f5es Serpro' "
       "n\u00e3o foi encontrado."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.mensagem);
    fs::remove_all(dadosGerais());
    sql("DELETE FROM tb_log");
    TTarefaDownloadComprArrecadController& t = *tarefa_;
    // The task object is shared by the cases, so the credentials are emptied; values kept from an
    // earlier case could otherwise satisfy a check that should fail.
    t.InscricaoContratante = t.SenhaCertificado = t.ConsumerKey = t.ConsumerSecret = t.CaminhoCertificado = "";
    serpconf(c.inscricao, "senha", "chave", c.segredo, c.certificado);
    EXPECT_FALSE(t.consultarComprovantesSerpro());
    EXPECT_EQ(t.MensagemErro, c.mensagem);
    EXPECT_EQ(logs(10001), std::vector<std::string>{c.mensagem});
    EXPECT_FALSE(fs::exists(processo() / "Parametros.json"));
  }
  // The clock never moved: the checks refuse before the start pause, so no helper was tried.
  EXPECT_EQ(relogio_.decorrido, 0ms);
}

// The communicator's wait: result files end it with success at once; a
// helper that never shows up is given 21 polls; one that keeps working fails
// after 151, noting it in the trace when the marker asks for it.
TEST_F(ComprovantesAuxiliaresDb, TheCommunicatorWait) {
  gravar(marcadores() / "TESTAR_ECAC.txt", "");
  // One poll takes a second, so the durations count polls. A true result means that the wait is
  // over, not that the query worked: an error file and a missing helper give it as well.
  const struct {
    const char* nome;
    std::vector<const char*> arquivos;
    bool resultado;
    std::chrono::seconds duracao;
  } casos[] = {
      {"error file", {"Controle.txt", "Erro.txt"}, true, 1s},
      {"answer file", {"Controle.txt", "dados_consulta.json"}, true, 1s},
      {"no helper", {}, true, 21s},
      {"helper never ends", {"Controle.txt"}, false, 151s},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    fs::remove_all(processo());
    fs::create_directories(processo());
    for (const char* a : c.arquivos) gravar(processo() / a, "x");
    // A fresh clock per case makes the elapsed time that case's own.
    RelogioTeste relogio(momento(2024, 3, 15));
    tarefa_->setRelogio(relogio);
    EXPECT_EQ(tarefa_->aguardarRetornoSerpro(tarefa_->PastaProcessamento), c.resultado);
    EXPECT_EQ(relogio.decorrido, c.duracao);
  }
  // The last case's clock is gone once the loop ends, so the task has to be given the fixture's
  // clock again before it sleeps.
  tarefa_->setRelogio(relogio_);
  // One line for four cases: the other three ended long before poll 150. The time is the 10:00:00
  // start plus 151 s, that is 10:02:31.
  EXPECT_EQ(vorn_test::readText(servidor() / "arquivoTeste_ecac.txt"),
            "15/03/2024 10:02:31 | Empresa: 7 -> Controle > 150\r\n");

  // A helper that keeps working is started three times.
  serpconf("11222333000181", "senha", "chave", "segredo", "C:\\certs\\escritorio.pfx");
  const std::string arquivoInicios = instalarHelper("ComunicadorApi");
  fs::remove_all(processo());
  gravar(processo() / "Controle.txt", "");
  // The answer is true even after three failed waits, so a caller cannot take it as proof of a
  // result.
  EXPECT_TRUE(tarefa_->consultarComprovantesSerpro());
  // The cases above ran on their own clocks, so this one starts at zero: three times 153 s makes
  // 459 s.
  EXPECT_EQ(relogio_.decorrido, 3 * (2s + 151s));
  EXPECT_EQ(inicios(arquivoInicios, 3),
            std::vector<std::string>(3, "C:\\QWSFTW\\EFQW\\G1\\7\\COMPROVANTES_ECAC\\PROCESSO\\"));
  EXPECT_FALSE(fs::exists(processo() / "Parametros.json"));
}

// The emission of one receipt's PDF works in its own folder and answers the
// path where the PDF is expected; a number that is no plain file name asks
// for nothing.
TEST_F(ComprovantesAuxiliaresDb, TheReceiptEmission) {
  serpconf("11222333000181", "senha", "chave", "segredo", "C:\\certs\\escritorio.pfx");
  // The emission is called on its own here, so the credentials are loaded first; in the tests
  // above the query did that itself.
  tarefa_->lerConfiguracaoSerpro();
  std::string lido;
  relogio_.em(2500ms, [&] { lido = vorn_test::readText(processo() / "EmitirComprovante" / "Parametros.json"); });
  // The path comes back although no helper ran and no PDF exists, so the caller must look for the
  // file itself.
  EXPECT_EQ(tarefa_->emitirComprovanteSerpro("0712345"),
            "C:\\QWSFTW\\EFQW\\G1\\7\\COMPROVANTES_ECAC\\PROCESSO\\EmitirComprovante\\PDF\\comprovante_emitido_"
            "0712345.pdf");
  EXPECT_NE(lido.find("\t\"sub_servico\": \"EmitirComprovante\",\r\n"), std::string::npos);
  EXPECT_NE(lido.find("\t\"numero_identificador\": \"0712345\",\r\n"), std::string::npos);
  EXPECT_NE(lido.find("\t\"local_processo\": \"C:\\\\QWSFTW\\\\EFQW\\\\G1\\\\7\\\\COMPROVANTES_ECAC\\\\PROCESSO\\\\"
                      "EmitirComprovante\\\\\",\r\n"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(processo() / "EmitirComprovante" / "Parametros.json"));
  const auto antes = relogio_.decorrido;
  EXPECT_EQ(tarefa_->emitirComprovanteSerpro("..\\x"), "");
  // An unmoved clock shows that the refused number did not even reach the start pause.
  EXPECT_EQ(relogio_.decorrido, antes);
}

TEST_F(ComprovantesAuxiliaresDb, TheEcacParameterFileAndWait) {
  const std::string arquivoInicios = instalarHelper("AuxiliarEcac");
  tarefa_->gravarParametrosEcac();
  EXPECT_EQ(vorn_test::readText(processo() / "parameters.json"),
            "{\r\n"
            "\t\"directory_process\": \"C:\\\\QWSFTW\\\\EFQW\\\\G1\\\\7\\\\COMPROVANTES_ECAC\\\\PROCESSO\\\\\",\r\n"
            "\t\"downloads_path\": \"C:\\\\QWSFTW\\\\EFQW\\\\G1\\\\7\\\\COMPROVANTES_ECAC\\\\PROCESSO\\\\PDF\\\\\",\r\n"
            "\t\"initial_url\": \"https://pagamentos.invalid/servico/pagamentos/#/consulta\",\r\n"
            "\t\"inscricao_empresa\": \"99888777000166\",\r\n"
            "\t\"inscricao_certificado\": \"11222333000181\",\r\n"
            "\t\"data_ini_pesquisa\": \"14/02/2024\",\r\n"
            "\t\"data_fim_pesquisa\": \"13/06/2024\"\r\n"
            "\t}\r\n");

  // An error file before the first poll: each attempt fails at its first
  // poll after its 10-second pause; three starts in all.
  gravar(processo() / "Erro.txt", "Falhou");
  EXPECT_TRUE(tarefa_->baixarComprovantesEcac());
  // Each start costs 11 s before its wait and 1 s for the poll that finds the error file, so three
  // starts take 36 s.
  EXPECT_EQ(relogio_.decorrido, 3 * (11s + 1s));
  EXPECT_EQ(inicios(arquivoInicios, 3),
            std::vector<std::string>(3, "C:\\QWSFTW\\EFQW\\G1\\7\\COMPROVANTES_ECAC\\PROCESSO\\"));
  // baixarComprovantesEcac answered true all the same; it is this check that tells whether the
  // download worked, and the helper's error text ends up in MensagemErro with a CRLF added.
  EXPECT_FALSE(tarefa_->arquivoFoiBaixado());
  EXPECT_EQ(tarefa_->MensagemErro, "Falhou\r\n");

  // The wait lasts at least 21 polls, so a file gone at 5.5 s still ends it at 21 s; one gone at
  // 30.5 s is noticed by poll 31. The half seconds keep the removal clear of a poll, and 999 s
  // lies beyond the limit of 151.
  const struct {
    const char* nome;
    bool controle;
    std::chrono::milliseconds someEm;
    bool resultado;
    std::chrono::seconds duracao;
  } casos[] = {
      {"gone within 20 polls", true, 5500ms, true, 21s},
      {"gone after 30 polls", true, 30500ms, true, 31s},
      {"never gone", true, 999s, false, 151s},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    gravar(processo() / "Controle.txt", "");
    RelogioTeste relogio(momento(2024, 3, 15));
    relogio.em(c.someEm, [&] { fs::remove(processo() / "Controle.txt"); });
    tarefa_->setRelogio(relogio);
    EXPECT_EQ(tarefa_->aguardarRetornoEcac(), c.resultado);
    EXPECT_EQ(relogio.decorrido, c.duracao);
  }
  tarefa_->setRelogio(relogio_);
}

}  // namespace
