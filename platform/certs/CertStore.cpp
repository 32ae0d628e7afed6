/*
 * Reads a folder of PKCS#12 files and turns each one into a Certificate of plain text and dates,
 * from which a holder's certificate is picked by CPF or CNPJ. A listing runs each file through
 * readFile, password, open and describe; findByCpfCnpj filters that listing and firstValid takes
 * the first match that has not expired. Nothing is cached, so each search reads and decrypts the
 * folder again. OpenSSL objects live in Owned pointers, so a throw at any step frees them, and
 * failures surface as Exception with the file name.
 */
#include "platform/certs/CertStore.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>

#include "platform/base/Exception.h"
#include "platform/base/Secrets.h"
#include "platform/base/Strings.h"
#include "platform/base/UiHooks.h"
#include "platform/ini/IniFile.h"

namespace fs = std::filesystem;

namespace plat {

namespace {

// One deleter serves all the OpenSSL types through overloads. The one for the stack frees the
// certificates in it as well as the stack itself.
struct Freer {
  void operator()(PKCS12* p) const { PKCS12_free(p); }
  void operator()(X509* p) const { X509_free(p); }
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  void operator()(STACK_OF(X509) * p) const { sk_X509_pop_free(p, X509_free); }
  void operator()(BIO* p) const { BIO_free(p); }
  void operator()(GENERAL_NAMES* p) const { GENERAL_NAMES_free(p); }
  void operator()(ASN1_OBJECT* p) const { ASN1_OBJECT_free(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, Freer>;

// The opened contents of a file: what a listing reads and an export writes.
struct Contents {
  Owned<X509> cert;
  Owned<EVP_PKEY> key;
  Owned<STACK_OF(X509)> chain;
};

// Reports the oldest queued error and then empties the queue, so that what is left over from this
// failure is not blamed for a later one.
std::string openSslError() {
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "erro desconhecido";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

std::string readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw Exception("Não foi possível ler o certificado '" + file.filename().string() + "'.");
  return std::string(std::istreambuf_iterator<char>(in), {});
}

Contents open(const std::string& bytes, const std::string& password, const fs::path& file) {
  // d2i_PKCS12 moves the pointer it is given past what it read, so it gets this separate variable.
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  Owned<PKCS12> p12(d2i_PKCS12(nullptr, &data, static_cast<long>(bytes.size())));
  if (!p12) {
    throw Exception("O arquivo '" + file.filename().string() + "' não é um certificado PKCS#12: " + openSslError());
  }
  // PKCS12_parse hands over ownership through raw pointers. They go into Contents right after it
  // succeeds and before the next throw, so a file without a certificate does not leak its key or
  // chain.
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  STACK_OF(X509)* chain = nullptr;
  if (PKCS12_parse(p12.get(), password.c_str(), &key, &cert, &chain) != 1) {
    throw Exception("Não foi possível abrir o certificado '" + file.filename().string() +
                    "' (senha incorreta ou algoritmo não suportado): " + openSslError());
  }
  Contents contents{Owned<X509>(cert), Owned<EVP_PKEY>(key), Owned<STACK_OF(X509)>(chain)};
  // A parse can succeed without yielding a certificate, for instance when there is no private key
  // to match one with. describe uses the pointer unchecked and relies on this test.
  if (!contents.cert) throw Exception("O arquivo '" + file.filename().string() + "' não contém certificado.");
  return contents;
}

std::string nameText(const X509_NAME* name) {
  Owned<BIO> bio(BIO_new(BIO_s_mem()));
  // Newest-first order, as Windows shows a name ("CN=..., OU=..., C=BR"),
  // with the values in UTF-8 instead of escapes.
  const unsigned long flags =
      XN_FLAG_SEP_CPLUS_SPC | XN_FLAG_DN_REV | XN_FLAG_FN_SN | ASN1_STRFLGS_UTF8_CONVERT | ASN1_STRFLGS_ESC_CTRL;
  X509_NAME_print_ex(bio.get(), name, 0, flags);
  char* data = nullptr;
  long size = BIO_get_mem_data(bio.get(), &data);
  // The data pointer leads into the buffer of the BIO, so the text is copied before bio frees it.
  return std::string(data, static_cast<size_t>(size));
}

std::string asn1Text(const ASN1_STRING* value) {
  unsigned char* utf8 = nullptr;
  int size = ASN1_STRING_to_UTF8(&utf8, value);
  // A negative size means the conversion failed and nothing was allocated; the caller sees an
  // empty text, the same as for an empty value.
  if (size < 0) return {};
  std::string text(reinterpret_cast<char*>(utf8), static_cast<size_t>(size));
  OPENSSL_free(utf8);
  return text;
}

std::string commonNameOf(const X509_NAME* name) {
  // Starting at -1 searches from the first entry, so with several common names the first one
  // stored is used.
  int index = X509_NAME_get_index_by_NID(name, NID_commonName, -1);
  if (index < 0) return {};
  return asn1Text(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index)));
}

TDateTime timeOf(const ASN1_TIME* value) {
  struct tm parts {};
  if (ASN1_TIME_to_tm(value, &parts) != 1) return 0;
  // The parsed parts are in UTC, so timegm is needed here: mktime would read them as local time
  // and shift the result by the zone offset. An unreadable time becomes 0 above, and as validTo
  // that makes firstValid pass over the certificate for a positive moment.
  return fromTimeT(timegm(&parts));
}

// Keeps the ASCII digits in their order and drops the rest: "12.345.678/0001-95" becomes
// "12345678000195".
std::string digitsOf(std::string_view text) {
  std::string digits;
  for (char c : text) {
    if (c >= '0' && c <= '9') digits += c;
  }
  return digits;
}

// The value of an ICP-Brasil otherName: a string type, its bytes as they are.
std::string otherNameValue(const ASN1_TYPE* value) {
  switch (value->type) {
    case V_ASN1_OCTET_STRING:
    case V_ASN1_PRINTABLESTRING:
    case V_ASN1_UTF8STRING:
    case V_ASN1_IA5STRING:
    case V_ASN1_T61STRING:
    case V_ASN1_VISIBLESTRING: {
      const ASN1_STRING* s = value->value.asn1_string;
      return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)),
                         static_cast<size_t>(ASN1_STRING_length(s)));
    }
    default: return {};
  }
}

void readIcpBrasil(X509* cert, Certificate& out) {
  Owned<GENERAL_NAMES> names(
      static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr)));
  // With no readable subjectAltName both numbers stay empty, and cpfCnpj falls back to the common
  // name.
  if (!names) return;
  char oid[64];
  for (int i = 0; i < sk_GENERAL_NAME_num(names.get()); ++i) {
    const GENERAL_NAME* name = sk_GENERAL_NAME_value(names.get(), i);
    if (name->type != GEN_OTHERNAME) continue;
    // The final 1 asks for the dotted number even when OpenSSL knows a name for the identifier;
    // the comparisons below depend on that form.
    OBJ_obj2txt(oid, sizeof oid, name->d.otherName->type_id, 1);
    std::string value = otherNameValue(name->d.otherName->value);
    if (std::string_view(oid) == "2.16.76.1.3.3") {
      std::string digits = digitsOf(value);
      // Fourteen zeros are a filled-in blank, not a registration, and are left out.
      if (digits.size() == 14 && digits.find_first_not_of('0') != std::string::npos) out.cnpj = digits;
    } else if (std::string_view(oid) == "2.16.76.1.3.1") {
      // Birth date (8), CPF (11), NIS (11), RG (15), issuer of the RG.
      if (value.size() >= 19) {
        // The CPF follows the eight characters of the birth date: "0101198011122233344" gives
        // "11122233344". The length test above, 8 + 11 = 19, keeps the slice complete.
        std::string cpf = value.substr(8, 11);
        // The slice has 11 characters, so 11 digits in it means that there is nothing else in it.
        if (digitsOf(cpf).size() == 11 && cpf.find_first_not_of('0') != std::string::npos) out.cpf = cpf;
      }
    }
  }
}

// Copies only text and dates. The private key and the chain stay in Contents, so a listing frees
// them as soon as the file has been described.
Certificate describe(const Contents& contents, const fs::path& file) {
  Certificate out;
  out.file = file;
  X509* cert = contents.cert.get();
  out.subject = nameText(X509_get_subject_name(cert));
  out.issuer = nameText(X509_get_issuer_name(cert));
  out.commonName = commonNameOf(X509_get_subject_name(cert));
  int aliasLength = 0;
  // PKCS12_parse attaches the friendly name of the file to the certificate as its alias; null
  // means that there is none.
  if (const unsigned char* alias = X509_alias_get0(cert, &aliasLength)) {
    out.friendlyName.assign(reinterpret_cast<const char*>(alias), static_cast<size_t>(aliasLength));
  }
  out.validFrom = timeOf(X509_get0_notBefore(cert));
  out.validTo = timeOf(X509_get0_notAfter(cert));
  readIcpBrasil(cert, out);
  return out;
}

bool isPkcs12Name(const fs::path& file) {
  std::string ext = file.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".pfx" || ext == ".p12";
}

}  // namespace

std::string cpfCnpjDigits(std::string_view text) {
  std::string digits = digitsOf(text);
  return digits.size() == 11 || digits.size() == 14 ? digits : std::string();
}

std::string Certificate::cpfCnpj() const {
  if (!cnpj.empty()) return cnpj;
  if (!cpf.empty()) return cpf;
  auto colon = commonName.find(':');
  if (colon == std::string::npos) return {};
  // Everything after the first colon must be the number: for "A:B:12345678000195" the rest is
  // "B:12345678000195", which is refused below.
  std::string after = commonName.substr(colon + 1);
  // Only a value made of digits counts: a name that merely holds some.
  std::string digits = digitsOf(after);
  if (digits.size() != after.size()) return {};
  return digits.size() == 11 || digits.size() == 14 ? digits : std::string();
}

CertStore::CertStore(fs::path folder) : folder_(std::move(folder)) {}

// Built from the file name alone, so renaming a file means renaming its secret, while moving the
// folder changes nothing.
std::string CertStore::passwordSecret(const fs::path& file) { return "certificado." + file.filename().string(); }

std::string CertStore::password(const Certificate& certificate) const {
  // The file's own secret wins over the shared one. With neither, the exception makes list() skip
  // the file with a warning.
  if (auto value = secrets::get(passwordSecret(certificate.file))) return *value;
  if (auto value = secrets::get("certificado")) return *value;
  throw Exception("Senha do certificado '" + certificate.file.filename().string() +
                  "' não cadastrada no arquivo de segredos.");
}

std::string CertStore::pkcs12(const Certificate& certificate) const { return readFile(certificate.file); }

CertStore CertStore::ofProgram(const fs::path& programFolder) {
  const IniFile conf(programFolder / "conf.ini");
  // Trimming makes a setting of blanks count as missing. A relative folder in the setting is used
  // as written, without joining it to programFolder.
  const std::string pasta = trim(conf.readString("CERTIFICADOS", "Pasta", ""));
  return CertStore(pasta.empty() ? programFolder / "certificados" : fs::path(pasta));
}

std::vector<Certificate> CertStore::list() const {
  std::vector<fs::path> files;
  std::error_code ec;
  // The error code keeps a missing folder from throwing: the loop then has nothing to visit and
  // the list is empty.
  for (const auto& entry : fs::directory_iterator(folder_, ec)) {
    if (entry.is_regular_file(ec) && isPkcs12Name(entry.path())) files.push_back(entry.path());
  }
  // Directory order is unspecified; firstValid needs this sort to give the same choice each time.
  std::sort(files.begin(), files.end());
  std::vector<Certificate> found;
  for (const auto& file : files) {
    // The try block sits inside the loop so that one unreadable file costs only itself.
    try {
      // password() looks only at the file of a certificate, so a probe holding just the path is
      // enough before the contents can be opened.
      Certificate probe;
      probe.file = file;
      found.push_back(describe(open(readFile(file), password(probe), file), file));
    } catch (const Exception& e) {
      ui::log(ui::LogLevel::Warning, e.what());
    }
  }
  return found;
}

std::vector<Certificate> CertStore::findByCpfCnpj(std::string_view cpfCnpj) const {
  std::string wanted = cpfCnpjDigits(cpfCnpj);
  std::vector<Certificate> found;
  // This return is essential: a certificate without a registration also yields an empty text, and
  // would otherwise match an empty search.
  if (wanted.empty()) return found;
  for (auto& certificate : list()) {
    if (certificate.cpfCnpj() == wanted) found.push_back(std::move(certificate));
  }
  return found;
}

std::optional<Certificate> CertStore::firstValid(std::string_view cpfCnpj, TDateTime when) const {
  for (auto& certificate : findByCpfCnpj(cpfCnpj))
    if (certificate.validTo > when) return std::move(certificate);
  return std::nullopt;
}

void CertStore::exportPkcs12(const Certificate& certificate, const fs::path& destination,
                             std::string_view newPassword) const {
  Contents contents = open(readFile(certificate.file), password(certificate), certificate.file);
  std::string pass(newPassword);
  const char* name = certificate.friendlyName.empty() ? nullptr : certificate.friendlyName.c_str();
  // PKCS12_create takes no ownership, so contents still frees the key, certificate and chain. The
  // zeros select OpenSSL's default iteration counts and no key type.
  Owned<PKCS12> p12(PKCS12_create(pass.c_str(), name, contents.key.get(), contents.cert.get(), contents.chain.get(),
                                  NID_pbe_WithSHA1And3_Key_TripleDES_CBC, NID_pbe_WithSHA1And3_Key_TripleDES_CBC, 0, 0,
                                  0));
  if (!p12) throw Exception("Não foi possível exportar o certificado: " + openSslError());
  // Starting from null makes i2d_PKCS12 allocate the buffer, which is freed once its bytes are
  // copied.
  unsigned char* der = nullptr;
  int size = i2d_PKCS12(p12.get(), &der);
  if (size < 0) throw Exception("Não foi possível exportar o certificado: " + openSslError());
  std::string bytes(reinterpret_cast<char*>(der), static_cast<size_t>(size));
  OPENSSL_free(der);

  // The temporary file sits beside the destination so that the rename stays on one file system and
  // replaces the old file in one step. The process id keeps two programs exporting to the same
  // destination from sharing it.
  fs::path temporary = destination;
  temporary += ".tmp" + std::to_string(::getpid());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing before the test matters: buffered bytes may reach the disk only now, and a full disk
    // would otherwise go unnoticed.
    out.close();
    if (!out) {
      std::error_code ignored;
      fs::remove(temporary, ignored);
      throw Exception("Não foi possível gravar o arquivo '" + destination.string() + "'.");
    }
  }
  std::error_code ec;
  fs::rename(temporary, destination, ec);
  if (ec) {
    fs::remove(temporary, ec);
    throw Exception("Não foi possível gravar o arquivo '" + destination.string() + "'.");
  }
}

void CertStore::remove(const Certificate& certificate) const {
  std::error_code ec;
  // fs::remove returns false without an error when the file is already gone, so that case is
  // reported as a failure too.
  if (!fs::remove(certificate.file, ec) || ec) {
    throw Exception("Não foi possível excluir o certificado '" + certificate.file.filename().string() + "'.");
  }
}

}  // namespace plat
