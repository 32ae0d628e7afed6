/*
 * Answers an HTTP request by offering it to one taker after another: the REST dispatcher, the
 * invoker page, the static files and at last a redirect to "/". The page is built by scanning a
 * template for "<#name>" tags, and the script that calls the remote methods is generated from the
 * registry. The two meet in the static files, where a request for the script may first have it
 * rewritten. Requests share the options settled at construction, the two references and the mutex
 * around that rewriting.
 */
#include "server/core/rest/TWM.h"

#include <sys/stat.h>

#include <cstdio>
#include <exception>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "platform/base/DateTime.h"
#include "platform/base/Strings.h"
#include "platform/datasnap/LocalRequest.h"
#include "platform/datasnap/Registry.h"
#include "platform/datasnap/RestDispatcher.h"
#include "platform/datasnap/RestPath.h"
#include "platform/files/FileNames.h"
#include "platform/ini/TextLines.h"
#include "server/core/TEscopoTrabalho.h"
#include "server/core/tarefas/TTarefaController.h"

namespace fs = std::filesystem;
using plat::datasnap::asciiLower;

namespace {

// What stands in for the template when the installation has none: the tags
// the page needs, nothing more.
const char* const kPaginaPadrao = "<!DOCTYPE html>\n"
                                  "<html><head><meta charset=\"utf-8\"><title>DireruziVorn</title>\n"
                                  "<script src=\"<#serverfunctionsjs>\"></script></head>\n"
                                  "<body><h1>DireruziVorn</h1>\n"
                                  "<p>Servidor <#host>:<#port><#urlpath>, <#servertime>.</p>\n"
                                  "<p>Classe <#classname>; login exigido: <#loginrequired>.</p>\n"
                                  "<#serverfunctioninvoker>\n"
                                  "</body></html>\n";

struct TipoArquivo {
  const char* extensao;
  const char* mime;
};
// Also the list of what may be served, as servirArquivo turns down a name whose extension is not
// here. Entries must be in lower case, because mimeDe lowers the name's extension before
// comparing.
constexpr TipoArquivo kTipos[] = {{"css", "text/css"},    {"js", "text/javascript"}, {"png", "image/x-png"},
                                  {"htm", "text/html"},   {"html", "text/html"},     {"jpg", "image/jpeg"},
                                  {"jpeg", "image/jpeg"}, {"jpe", "image/jpeg"},     {"gif", "image/gif"}};

// Only what follows the last dot counts: "a.min.JS" gives "js" and so "text/javascript". A name
// without a dot, or ending in one, gives null.
const char* mimeDe(const std::string& nome) {
  const auto ponto = nome.rfind('.');
  if (ponto == std::string::npos) return nullptr;
  const auto extensao = asciiLower(nome.substr(ponto + 1));
  for (const auto& t : kTipos)
    if (extensao == t.extensao) return t.mime;
  return nullptr;
}

// The request's path without its query, for comparing with the actions'.
std::string caminhoDe(const plat::http::Request& pedido) {
  // The query is cut off before decoding, so an encoded "%3F" stays part of the path. Without a
  // query the search gives npos and the whole target is taken.
  std::string caminho = pedido.target.substr(0, pedido.target.find_first_of("?#"));
  return plat::datasnap::percentDecode(caminho);
}

// On failure data keeps its old value, so callers must look at the result first.
bool dataDoArquivo(const fs::path& arquivo, timespec& data) {
  struct stat st {};
  if (::stat(arquivo.c_str(), &st) != 0) return false;
  data = st.st_mtim;
  return true;
}

// Strictly earlier: equal times give false. Nanoseconds decide only within the same second.
bool anterior(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// A value the page fills in, as text: the Host header among them comes from
// whoever asks, and must never become markup of the page.
std::string escaparHtml(std::string_view texto) {
  std::string s;
  s.reserve(texto.size());
  // Each character of the input is looked at once, so the "&" of a replacement is not escaped
  // again: "<b>" becomes "&lt;b&gt;".
  for (const char c : texto) {
    switch (c) {
      case '&': s += "&amp;"; break;
      case '<': s += "&lt;"; break;
      case '>': s += "&gt;"; break;
      case '"': s += "&quot;"; break;
      case '\'': s += "&#39;"; break;
      default: s += c;
    }
  }
  return s;
}

void html(plat::http::Response& resposta, std::string corpo) {
  resposta.status = 200;
  resposta.setHeader("Content-Type", "text/html; charset=utf-8");
  resposta.body = std::move(corpo);
}

}  // namespace

TWM::TWM(const plat::datasnap::Registry& registro, const plat::datasnap::RestDispatcher& despachante, TOpcoesWM opcoes)
    : registro_(registro), despachante_(despachante), opcoes_(std::move(opcoes)) {
  // Empty options are filled in once, here, so the const methods can use them from several threads
  // without a lock.
  if (opcoes_.pastaPrograma.empty()) opcoes_.pastaPrograma = getPastaProgramaServidor();
  if (opcoes_.arquivoPrograma.empty()) {
    std::error_code erro;
    // With the error code a failed read gives an empty path instead of throwing; atualizarProxy
    // then finds no program date and leaves the script alone.
    opcoes_.arquivoPrograma = fs::read_symlink("/proc/self/exe", erro);
  }
}

bool TWM::pedidoLocal(const plat::http::Request& pedido) {
  return plat::datasnap::isLocalAddress(pedido.remoteAddress);
}

std::size_t TWM::limiteCorpo(const plat::http::Request& cabecalho) const {
  // The same test that atender routes by, so the limit belongs to the taker that will get the
  // request. Everything else may send 65536 bytes.
  if (plat::datasnap::RestDispatcher::accepts(cabecalho)) return despachante_.bodyLimit(cabecalho);
  return 64 * 1024;
}

void TWM::atender(const plat::http::Request& pedido, plat::http::Response& resposta) const {
  // Declared outside the try, so the scope also covers the catch and ends only when the answer is
  // complete.
  TEscopoTrabalho escopo;
  try {
    if (plat::datasnap::RestDispatcher::accepts(pedido)) {
      despachante_.handle(pedido, resposta);
      return;
    }
    const auto caminho = caminhoDe(pedido);
    // A request from another machine falls through: this path has no extension, so servirArquivo
    // declines it and it ends in the redirect to "/".
    if (pedidoLocal(pedido) && plat::sameText(caminho, "/ServerFunctionInvoker")) {
      html(resposta, paginaInvocador(pedido));
      return;
    }
    if (caminho.empty() || caminho == "/") {
      html(resposta, paginaInvocador(pedido));
      return;
    }
    // When this gives false it has not touched resposta, so the redirect below starts from the
    // answer as it came in.
    if (servirArquivo(pedido, resposta)) return;
    // What nobody took goes back to the start page (the module's script name
    // is empty here, the server answering at the root).
    resposta.status = 302;
    resposta.setHeader("Location", "/");
    resposta.body.clear();
  } catch (const std::exception& e) {
    // Status, type and body are all set again, since the failure may come after part of an answer
    // was filled in.
    resposta.status = 500;
    resposta.setHeader("Content-Type", "text/plain; charset=utf-8");
    resposta.body = e.what();
  }
}

// Returns plain text; escaping is the work of paginaInvocador. An unknown name gives an empty
// text, so its tag vanishes from the page. "loginrequired" is unknown here, because its answer
// needs the dispatcher.
std::string TWM::substituirTag(const std::string& tag, const plat::http::Request& pedido) {
  const auto nome = asciiLower(tag);
  if (nome == "urlpath") return "";
  if (nome == "port") return std::to_string(pedido.localPort);
  if (nome == "host") {
    auto host = pedido.header("Host");
    // Host without the port, which has its own tag; "[::1]:8080" keeps its
    // brackets.
    const auto doisPontos = host.rfind(':');
    // "srv:8080" becomes "srv" and "[::1]:8080" becomes "[::1]". "[::1]" stays, a bracket
    // following its last colon, and so does a bare "::1", which has several colons and no bracket.
    // Having found a colon, host is not empty, as front() requires.
    if (doisPontos != std::string::npos && host.find(']', doisPontos) == std::string::npos &&
        (host.front() == '[' || host.find(':') == doisPontos))
      host.erase(doisPontos);
    return host;
  }
  if (nome == "classname") return "TCadastroMetodos";
  if (nome == "serverfunctionsjs") return "/js/serverfunctions.js";
  if (nome == "servertime") return plat::dateTimeToStr(plat::now());
  // The link is offered only to those for whom atender answers its path.
  if (nome == "serverfunctioninvoker")
    return pedidoLocal(pedido) ? "<div><a href='/ServerFunctionInvoker' target='_blank'>Server Functions</a></div>"
                               : "";
  return "";
}

std::string TWM::paginaInvocador(const plat::http::Request& pedido) const {
  const auto arquivo =
      plat::resolveFileName((opcoes_.pastaPrograma / "Templates" / "ServerFunctionInvoker.html").string());
  // The built-in page stands in only for a missing file; a template that exists but cannot be read
  // gives an empty page.
  const std::string modelo =
      plat::fileExists(arquivo) ? plat::readFileBytes(arquivo).value_or(std::string()) : std::string(kPaginaPadrao);
  std::string pagina;
  pagina.reserve(modelo.size());
  std::size_t pos = 0;
  while (true) {
    const auto inicio = modelo.find("<#", pos);
    if (inicio == std::string::npos) break;
    const auto fim = modelo.find('>', inicio);
    // A "<#" that is never closed is no tag: the loop ends and the rest is copied as it stands.
    if (fim == std::string::npos) break;
    // In "<p><#port></p>" inicio is 3 and fim is 9: "<p>" is copied, the tag is the 4 characters
    // from 5, "port", and the scan goes on at 10.
    pagina.append(modelo, pos, inicio - pos);
    // "<#name param=value ...>": the name ends at the first blank.
    std::string tag = modelo.substr(inicio + 2, fim - inicio - 2);
    tag = tag.substr(0, tag.find_first_of(" \t\r\n"));
    // Whether calls need a login is the dispatcher's to say.
    if (asciiLower(tag) == "loginrequired") {
      pagina += despachante_.sessionChecks() ? "true" : "false";
    } else if (asciiLower(tag) == "serverfunctioninvoker") {
      pagina += substituirTag(tag, pedido);  // the page's own markup
    } else {
      pagina += escaparHtml(substituirTag(tag, pedido));
    }
    // The position is one in modelo, not in pagina, so a replacement that itself contains "<#" is
    // not expanded.
    pos = fim + 1;
  }
  pagina.append(modelo, pos, std::string::npos);
  return pagina;
}

bool TWM::servirArquivo(const plat::http::Request& pedido, plat::http::Response& resposta) const {
  // Other methods are declined, which atender turns into the redirect.
  if (pedido.method != "GET" && pedido.method != "HEAD") return false;
  const auto segmentos = plat::datasnap::splitTarget(pedido.target);
  if (segmentos.empty()) return false;
  const fs::path raiz = opcoes_.pastaPrograma / "static";
  fs::path arquivo = raiz;
  for (std::size_t i = 0; i < segmentos.size(); ++i) {
    const auto nome = plat::datasnap::percentDecode(segmentos[i]);
    // One plain name per segment: no way up, no hidden files, no separators
    // smuggled in encoded, and the page templates never leave as files.
    if (nome.empty() || nome.front() == '.' || nome.find_first_of(std::string("/\\:\0", 4)) != std::string::npos)
      return false;
    if (i == 0 && plat::sameText(nome, "templates")) return false;
    arquivo /= nome;
  }
  // The type comes from the name asked for, not from the file a link leads to, and an unknown kind
  // is declined before the disk is touched.
  const char* mime = mimeDe(arquivo.filename().string());
  if (!mime) return false;
  arquivo = plat::resolveFileName(arquivo.string());

  // Must come before the file is resolved and read below, so that this same request already gets
  // the rewritten script.
  if (plat::sameText(arquivo.filename().string(), "serverfunctions.js")) atualizarProxy(arquivo);

  std::error_code erro;
  // Follows every link and fails when the file is missing; the test below also turns down folders.
  const auto real = fs::canonical(arquivo, erro);
  if (erro || !fs::is_regular_file(real, erro)) return false;
  const auto raizReal = fs::canonical(raiz, erro);
  if (erro) return false;
  // A link inside the folder must not lead out of it.
  const auto relativo = real.lexically_relative(raizReal);
  // With the root "/p/static", "/p/static/js/a.js" gives "js/a.js" and passes, while "/p/b.js"
  // gives "../b.js" and is declined. Both paths must be canonical, or a root that is itself
  // reached by a link would not match.
  if (relativo.empty() || *relativo.begin() == "..") return false;

  resposta.status = 200;
  resposta.setHeader("Content-Type", mime);
  // HEAD gets the same status and type as GET, without the content. A file that cannot be read at
  // this point gives an empty body.
  resposta.body = pedido.method == "HEAD" ? std::string() : plat::readFileBytes(real).value_or(std::string());
  return true;
}

void TWM::atualizarProxy(const fs::path& script) const {
  // Held from the comparison of dates to the rename: threads share one temporary name, and one
  // that waited compares again with the script just written.
  std::lock_guard<std::mutex> trava(proxy_);
  timespec dataScript{}, dataPrograma{};
  // Without the script or either date, nothing is written: the file is
  // served as it is, or not found.
  if (!dataDoArquivo(script, dataScript) || !dataDoArquivo(opcoes_.arquivoPrograma, dataPrograma)) return;
  // A script with exactly the program's date counts as current and is kept.
  if (!anterior(dataScript, dataPrograma)) return;
  // Written aside and renamed over, so a reader never gets half a script.
  const fs::path temporario = script.string() + ".novo";
  {
    // The enclosing block closes the stream before the rename, so buffered text has been handed to
    // the file when it takes the script's name.
    std::ofstream out(temporario, std::ios::binary | std::ios::trunc);
    out << gerarProxy();
    if (!out) return;
  }
  std::error_code erro;
  // Both names are in one folder, so the rename replaces the script in one step. If it fails, the
  // old script stays and the temporary file is removed.
  fs::rename(temporario, script, erro);
  if (erro) fs::remove(temporario, erro);
}

std::string TWM::gerarProxy() const {
  std::string js =
      "// Remote methods of the server, written by the server from its registry.\n"
      "// Each method answers a promise of the \"result\" array of the answer.\n"
      "var VornRest = {\n"
      "  base: \"/datasnap/rest/\",\n"
      "  sessao: null,\n"
      "  chamar: function (classe, metodo, argumentos, corpo) {\n"
      "    var caminho = VornRest.base + classe + \"/\";\n"
      "    var opcoes = { method: corpo === undefined ? \"GET\" : \"POST\", headers: {} };\n"
      "    caminho += corpo === undefined ? metodo : encodeURIComponent('\"' + metodo + '\"');\n"
      "    for (var i = 0; i < argumentos.length; i++) caminho += \"/\" + encodeURIComponent(argumentos[i]);\n"
      "    if (corpo !== undefined) opcoes.body = JSON.stringify({ _parameters: corpo });\n"
      "    if (VornRest.sessao) opcoes.headers[\"Pragma\"] = \"dssession=\" + VornRest.sessao;\n"
      "    return fetch(caminho, opcoes).then(function (r) {\n"
      "      var pragma = r.headers.get(\"Pragma\") || \"\";\n"
      "      var m = /dssession=([^,]+)/.exec(pragma);\n"
      "      if (m) VornRest.sessao = m[1];\n"
      "      return r.json();\n"
      "    }).then(function (j) { if (j.error) throw new Error(j.error); return j.result; });\n"
      "  }\n"
      "};\n";
  for (const auto& classe : registro_.classes()) {
    js += "\nfunction " + classe->name() + "() {}\n";
    for (const auto& metodo : classe->methods()) {
      // A single JSON parameter moves all of the method's parameters into the body. inserirTarefa
      // passes "[], [jsTarefa]" and is posted; getTarefasPorTipo passes just "[tipo]", which
      // leaves corpo undefined and makes a GET.
      bool comJson = false;
      std::string parametros;
      for (const auto& p : metodo->params) {
        if (!parametros.empty()) parametros += ", ";
        parametros += p.name;
        comJson = comJson || p.type == plat::datasnap::ParamType::JsonObject ||
                  p.type == plat::datasnap::ParamType::JsonArray;
      }
      js += classe->name() + ".prototype." + metodo->name + " = function (" + parametros + ") {\n";
      js += "  return VornRest.chamar(\"" + classe->name() + "\", \"" + metodo->name + "\", " +
            (comJson ? "[], [" + parametros + "]" : "[" + parametros + "]") + ");\n};\n";
    }
  }
  return js;
}
