/*
 * Makes throwaway certificates for tests by running the openssl command line in a work folder.
 * gerarAutoridade creates a test authority; emitir writes a configuration and issues a key and
 * certificate, signed by such an authority or by the key itself. gerarPem and gerarPkcs12 call
 * emitir and then deliver the pair as PEM files or as one PKCS#12 file. Each step returns false on
 * failure, after run has recorded a test failure with the output of the command, so callers stop
 * without adding a message.
 */
#include "platform/certs/testing/CertificadosTeste.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "platform/process/ChildProcess.h"

namespace fs = std::filesystem;

namespace plat::testcerts {

namespace {

// Writes a moment in the UTC form that openssl ca takes for its dates: 86400 becomes
// "19700102000000Z".
std::string utcText(std::time_t t) {
  struct tm parts {};
  gmtime_r(&t, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d%H%M%SZ", &parts);
  return text;
}

// Runs one command in the folder work and waits for it to end. argv needs at least two entries,
// because the failure message prints the first two.
bool run(std::vector<std::string> argv, const fs::path& work) {
  SpawnOptions options;
  options.argv = std::move(argv);
  options.workingDirectory = work;
  options.output = ChildOutput::Capture;
  auto child = ChildProcess::spawn(options);
  child.waitForever();
  if (child.exitCode() != 0) {
    ADD_FAILURE() << options.argv[0] << " " << options.argv[1] << " failed: " << child.output();
    return false;
  }
  return true;
}

}  // namespace

bool gerarAutoridade(const fs::path& pasta, Autoridade& autoridade) {
  fs::create_directories(pasta);
  // Made absolute because the command runs inside pasta, where a relative path would point
  // somewhere else. Both paths are filled in even when the command then fails.
  autoridade.certificado = fs::absolute(pasta / "ac.pem");
  autoridade.chave = fs::absolute(pasta / "ac.key");
  return run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", autoridade.chave.string(), "-out",
              autoridade.certificado.string(), "-days", "3650", "-subj", "/C=BR/O=ICP-Brasil/CN=AC TESTE VORN",
              "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"},
             pasta);
}

namespace {

// Makes key.pem and cert.pem in `work` (created) for the request.
bool emitir(const fs::path& work, const Pedido& pedido) {
  fs::create_directories(work);
  {
    // openssl ca keeps its records in a database and a serial file, and both must exist before it
    // runs. A new pair is written for each request.
    std::ofstream(work / "index.txt").close();
    std::ofstream(work / "serial") << "1000\n";
    // The stream closes at the end of this block, so the configuration is fully on disk before
    // openssl reads it.
    std::ofstream cnf(work / "openssl.cnf");
    cnf << "[ca]\ndefault_ca = ca_teste\n"
        << "[ca_teste]\ndatabase = " << (work / "index.txt").string() << "\nnew_certs_dir = " << work.string()
        << "\nserial = " << (work / "serial").string()
        << "\ndefault_md = sha256\npolicy = politica\nunique_subject = no\nemail_in_dn = no\n"
        << "x509_extensions = extensoes\n"
        << "[politica]\ncountryName = optional\norganizationName = optional\ncommonName = supplied\n"
        << "[req]\ndistinguished_name = nome\nprompt = no\nstring_mask = utf8only\nutf8 = yes\n"
        << "[nome]\nC = BR\nO = ICP-Brasil\nCN = " << pedido.commonName << "\n"
        << "[extensoes]\nbasicConstraints = CA:FALSE\n";
    // A server request takes this branch even if it also carries a CNPJ or CPF; those are then not
    // written.
    if (!pedido.servidor.empty()) {
      const bool ip = pedido.servidor.find_first_not_of("0123456789.:") == std::string::npos;
      cnf << "extendedKeyUsage = serverAuth\nsubjectAltName = " << (ip ? "IP:" : "DNS:") << pedido.servidor << "\n";
    } else if (!pedido.cnpj.empty() || !pedido.cpf.empty()) {
      cnf << "subjectAltName = @nomes\n[nomes]\n";
      // Numbers the entries so that their keys differ: a CPF becomes otherName.2 after a CNPJ and
      // otherName.1 on its own.
      int n = 1;
      if (!pedido.cnpj.empty())
        cnf << "otherName." << n++ << " = 2.16.76.1.3.3;PRINTABLESTRING:" << pedido.cnpj << "\n";
      // The fixed birth date fills indexes 0 to 7, so an 11-digit CPF starts at index 8, where
      // readIcpBrasil looks for it.
      if (!pedido.cpf.empty()) {
        // Birth date, CPF, NIS, RG and its issuer, as the authorities write it.
        cnf << "otherName." << n++ << " = 2.16.76.1.3.1;PRINTABLESTRING:01011980" << pedido.cpf
            << "00000000000000000000000000SSPSP\n";
      }
    }
  }
  const std::string cnf = (work / "openssl.cnf").string();
  std::vector<std::string> requisicao{"openssl", "req", "-new", "-newkey"};
  if (pedido.rsa) {
    requisicao.insert(requisicao.end(), {"rsa:2048"});
  } else {
    requisicao.insert(requisicao.end(), {"ec", "-pkeyopt", "ec_paramgen_curve:prime256v1"});
  }
  // key.pem and req.csr are relative names and land in work, the folder in which run starts the
  // command.
  requisicao.insert(requisicao.end(), {"-nodes", "-keyout", "key.pem", "-out", "req.csr", "-config", cnf, "-utf8"});
  if (!run(requisicao, work)) return false;
  // This vector hides the function of the same name from here on. The explicit start and end dates
  // allow certificates that have expired or are not yet valid.
  std::vector<std::string> emitir{"openssl",    "ca",
                                  "-batch",     "-config",
                                  cnf,          "-in",
                                  "req.csr",    "-out",
                                  "cert.pem",   "-notext",
                                  "-startdate", utcText(pedido.inicio),
                                  "-enddate",   utcText(pedido.fim)};
  if (pedido.emissor != nullptr) {
    emitir.insert(emitir.end(),
                  {"-cert", pedido.emissor->certificado.string(), "-keyfile", pedido.emissor->chave.string()});
  } else {
    // Without an issuer the certificate is signed with its own new key.
    emitir.insert(emitir.end(), {"-selfsign", "-keyfile", "key.pem"});
  }
  return run(emitir, work);
}

}  // namespace

// The validity runs from one day before now to one day after, 86400 seconds each way. Only the
// pointer to the issuer is stored, so the authority must outlive the request.
Pedido pedidoServidor(const std::string& host, const Autoridade* emissor) {
  Pedido p;
  p.commonName = host;
  p.servidor = host;
  p.inicio = std::time(nullptr) - 86400;
  p.fim = std::time(nullptr) + 86400;
  p.emissor = emissor;
  return p;
}

bool gerarPem(const fs::path& pasta, const std::string& nome, const Pedido& pedido, ParPem& par) {
  fs::create_directories(pasta);
  const fs::path work = pasta / (nome + ".work");
  // On failure par stays untouched and the work folder remains; it is removed only after both
  // files have been copied.
  if (!emitir(work, pedido)) return false;
  par.certificado = fs::absolute(pasta / (nome + ".pem"));
  par.chave = fs::absolute(pasta / (nome + ".key"));
  // Overwriting lets a test issue the same name again in the same folder.
  fs::copy_file(work / "cert.pem", par.certificado, fs::copy_options::overwrite_existing);
  fs::copy_file(work / "key.pem", par.chave, fs::copy_options::overwrite_existing);
  fs::remove_all(work);
  return true;
}

bool gerarPkcs12(const fs::path& arquivo, const Pedido& pedido) {
  fs::path work = arquivo;
  work += ".work";
  if (!emitir(work, pedido)) return false;
  std::vector<std::string> exportar{"openssl",
                                    "pkcs12",
                                    "-export",
                                    "-inkey",
                                    "key.pem",
                                    "-in",
                                    "cert.pem",
                                    "-out",
                                    fs::absolute(arquivo).string(),
                                    "-passout",
                                    "pass:" + pedido.senha};
  if (!pedido.friendlyName.empty()) {
    exportar.insert(exportar.end(), {"-name", pedido.friendlyName});
  }
  // The chain can only be added when there is an issuer; a self-signed certificate has none to
  // include.
  if (pedido.comCadeia && pedido.emissor != nullptr) {
    exportar.insert(exportar.end(), {"-certfile", pedido.emissor->certificado.string()});
  }
  // The legacy form uses old ciphers that OpenSSL 3 reads only with its legacy provider loaded.
  // The other branch names AES-256 and SHA-256 outright, so the result does not hang on the tool's
  // defaults.
  if (pedido.legado) {
    exportar.push_back("-legacy");
  } else {
    exportar.insert(exportar.end(), {"-keypbe", "AES-256-CBC", "-certpbe", "AES-256-CBC", "-macalg", "sha256"});
  }
  // The result is kept so that the work folder, with its unencrypted key, is removed even when the
  // export fails.
  bool ok = run(exportar, work);
  fs::remove_all(work);
  return ok;
}

}  // namespace plat::testcerts
