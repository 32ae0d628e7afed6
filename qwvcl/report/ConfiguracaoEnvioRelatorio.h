#pragma once
// Where the report upload sends its files when it goes to the upload service
// instead of an FTP server, and what the preview writes into the e-mail
// that carries a report. Settings of the program's conf.ini, empty by
// default:
//   [RELATORIOS] HostFtpServicoEnvio  the service's FTP host name: an upload
//                                     whose host contains it goes over HTTP
//                                     (empty: never)
//   [RELATORIOS] SiteServicoEnvio     the endpoint's base URL, scheme
//                                     included ("https://envio.exemplo"); the
//                                     files are posted to its
//                                     "/cr/recebe_up.php"
//   [RELATORIOS] ProdutoEMail         the product named after "Software QW - "
//                                     in the body (upper-cased there)
//   [RELATORIOS] ProgramaVisualizador the program that opens an attached
//                                     report file, named in the viewer note
//   [RELATORIOS] EnderecoVisualizador where that program is downloaded;
//                                     empty: the body has no viewer note
// The service's key is the secret "chave_envio_relatorios" of the secrets
// file (platform/base/Secrets.h); it is never logged.
#include <filesystem>
#include <optional>
#include <string>

struct ConfiguracaoEnvioRelatorio {
  std::string hostFtpServico;
  std::string siteServico;
  std::string produtoEMail;
  std::string programaVisualizador;
  std::string enderecoVisualizador;
};

inline constexpr const char* kSegredoChaveEnvio = "chave_envio_relatorios";

// The keys above of a conf.ini (a missing file gives them empty).
ConfiguracaoEnvioRelatorio lerConfiguracaoEnvioRelatorio(const std::filesystem::path& confIni);

// The settings the upload uses: those a program (or a test) set, else the
// conf.ini beside the program, read at each upload. Any thread.
void configurarEnvioRelatorio(std::optional<ConfiguracaoEnvioRelatorio> configuracao);
ConfiguracaoEnvioRelatorio configuracaoEnvioRelatorio();
