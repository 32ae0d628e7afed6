#pragma once
// Where the report upload sends its files when it goes to the upload service
// instead of an FTP server. Settings of the program's conf.ini, empty by
// default:
//   [RELATORIOS] HostFtpServicoEnvio  the service's FTP host name: an upload
//                                     whose host contains it goes over HTTP
//                                     (empty: never)
//   [RELATORIOS] SiteServicoEnvio     the endpoint's base URL, scheme
//                                     included ("https://envio.exemplo"); the
//                                     files are posted to its
//                                     "/cr/recebe_up.php"
// The service's key is the secret "chave_envio_relatorios" of the secrets
// file (platform/base/Secrets.h); it is never logged.
#include <filesystem>
#include <optional>
#include <string>

struct ConfiguracaoEnvioRelatorio {
  std::string hostFtpServico;
  std::string siteServico;
};

inline constexpr const char* kSegredoChaveEnvio = "chave_envio_relatorios";

// The keys above of a conf.ini (a missing file gives them empty).
ConfiguracaoEnvioRelatorio lerConfiguracaoEnvioRelatorio(const std::filesystem::path& confIni);

// The settings the upload uses: those a program (or a test) set, else the
// conf.ini beside the program, read at each upload. Any thread.
void configurarEnvioRelatorio(std::optional<ConfiguracaoEnvioRelatorio> configuracao);
ConfiguracaoEnvioRelatorio configuracaoEnvioRelatorio();
