/*
 * Translates English error messages into Portuguese by replacing known fragments, then reports
 * them. TraduzMensagens passes the text to traduzirMensagem, which runs the steps of kPassos in
 * order through SubStr and decides whether the error is final. A final error is then logged and
 * thrown, or shown and followed by a request to quit, depending on tratamentoErroFinal(). Other
 * errors give a beep and a box, except for one silent text. The table is constant and the working
 * data local, so nothing is kept between calls.
 */
#include "qwvcl/util/Substr.h"

#include <cstdint>

#include "platform/base/Exception.h"
#include "platform/base/UiHooks.h"
#include "qwvcl/util/MiscelanMensagens.h"

// Replaces only the first occurrence and tells whether it did; on false the text is unchanged. The
// answer matters as much as the edit, because traduzirMensagem uses it to enable dependent steps
// and to detect final errors.
bool SubStr(std::string& texto, std::string_view fragmento, std::string_view substituto) {
  // An empty fragment would be found at position 0 in any text and count as a replacement, so it
  // is refused.
  if (texto.empty() || fragmento.empty()) return false;
  const std::size_t pos = texto.find(fragmento);
  if (pos == std::string::npos) return false;
  texto.replace(pos, fragmento.size(), substituto);
  return true;
}

namespace {

// A step runs when every step it depends on (by 1-based number, 0 = none)
// replaced something; a step marked final makes the whole error final when it
// replaces. The order is the order in which the steps apply: later fragments
// are sought in the already translated text.
struct Passo {
  const char* fragmento;
  const char* substituto;
  // Must name an earlier step: a later one has not run yet when this is tested, so the step would
  // never apply.
  std::uint8_t depende1 = 0;
  std::uint8_t depende2 = 0;
  bool final = false;
};

// Order carries meaning. Step 1 takes the longer "floating point value for field" before step 68
// looks for the shorter form, which is final; swapped, a plain field error would become final.
// Likewise step 15 must precede step 18, which would change its leading "Field ". Example: "300 is
// not a valid value for field 'X'. The allowed range is 0 to 255" passes steps 4, 5 and 6 and
// gives "300 não é válido para o campo 'X'. Limites permitidos: 0 a 255".
constexpr Passo kPassos[] = {
    /* 1 */ {"is not a valid floating point value for field", "não é válido para o campo"},
    /* 2 */ {"is not a valid integer value for field", "não é válido para o campo"},
    /* 3 */ {"is not a valid boolean value for field", "não é válido para o campo"},
    /* 4 */ {"The allowed range is", "Limites permitidos:"},
    /* 5 */ {"is not a valid value for field", "não é válido para o campo", 4},
    /* 6 */ {" to ", " a ", 4, 5},
    /* 7 */ {"must have a value", "deve ter algum conteúdo"},
    /* 8 */ {"Field", "Campo", 7},
    /* 9 */ {"Invalid input value", "Entrada inválida"},
    /* 10 */ {"Use escape key to abandon changes", "Use ESC para abandonar alterações", 9},
    /* 11 */ {"Key violation", "Conteúdo de Campo Chave já existe"},
    /* 12 */ {"Record locked by another user. Table", "Registro bloqueado por outro usuário. Arquivo"},
    /* 13 */ {"User:", "Usuário:", 12},
    /* 14 */ {"Dataset not in edit or insert mode", "Arquivo não está em modo de edição ou inclusão"},
    /* 15 */ {"Field value required. Field:", "Campo requer conteúdo->"},
    /* 16 */ {"Invalid directory", "Diretório inválido"},
    /* 17 */ {"Invalid filter expression character", "Caractere inválido na expressão do filtro"},
    /* 18 */ {"Field ", "Campo "},
    /* 19 */ {" not found", " não encontrado"},
    /* 20 */
    {"Relational operators require a field and a constant", "Operadores relacionais exigem um campo e uma constante"},
    /* 21 */ {"Filter expression incorrectly terminated", "Expressão do filtro terminada incorretamente"},
    /* 22 */ {"Incorrectly formed filter expression", "Expressão do filtro mal formada"},
    /* 23 */ {"is not of type Boolean", "não é do tipo lógico"},
    /* 24 */ {"Expression expected but nothing found", "Expressão esperada mas nada encontrado"},
    /* 25 */ {"Operation not applicable", "Operação não aplicável"},
    /* 26 */ {"Unterminated string constant", "Constante de texto não terminada"},
    /* 27 */ {"Cannot perform this operation on a closed dataset", "Operação não pode ser feita com o arquivo fechado"},
    /* 28 */ {"is not a valid date", "não é uma data válida"},
    /* 29 */ {"cannot be used in a filter expression", "não pode ser usado em expressão de filtro"},
    /* 30 */ {"List index out of bounds", "Indice da lista fora de limites", 0, 0, true},
    /* 31 */ {"Expression expected but", "Expressão esperada mas"},
    /* 32 */ {"found", "encontrado", 31},
    /* 33 */ {"Cannot perform this operation on an open dataset", "Operação não pode ser feita com o arquivo aberto"},
    /* 34 */ {"File is locked. Table:", "Arquivo bloqueado:"},
    /* 35 */ {"User", "Usuário", 34},
    /* 36 */ {"Record/Key deleted", "Registro/Chave excluído"},
    /* 37 */ {"Index does not exist. Index:", "Indice não existe. Indice:"},
    /* 38 */ {"Access violation at address", "Violação de endereço", 0, 0, true},
    /* 39 */ {"Write of address", "Gravação do endereço", 38},
    /* 40 */ {"Read of address", "Leitura do endereço", 38},
    /* 41 */
    {"Cannot focus a disabled or invisible window", "Não é possível focar uma janela desabilitada ou invisível"},
    /* 42 */ {"is not indexed and cannot be modified", "não é indexado e não pode ser modificado"},
    /* 43 */ {"Cannot perform this operation on an empty dataset", "Operação não pode ser feita com o arquivo vazio"},
    /* 44 */ {"No current record", "Nenhum registro corrente"},
    /* 45 */ {"Invalid pointer operation", "Operação com ponteiro inválida", 0, 0, true},
    /* 46 */ {"Table cannot be opened for exclusive use", "Arquivo não pode ser aberto para uso exclusivo"},
    /* 47 */ {"Table is busy. Table", "Arquivo em uso"},
    /* 48 */ {"User", "Usuário", 47},
    /* 49 */ {"Missing TableName property", "Nome de arquivo inválido"},
    /* 50 */ {"Invalid parameter", "Parâmetro inválido", 0, 0, true},
    /* 51 */ {"Could not find record", "Registro pode não ser o mesmo. Provavelmente ordem foi alterada"},
    /* 52 */ {"Invalid variant type conversion", "Conversão de variante inválida", 0, 0, true},
    /* 53 */ {"Invalid argument to date encode", "Argumento inválido para formar data"},
    /* 54 */ {"Index does not exist. File", "Indice não existe. Arquivo:"},
    /* 55 */ {"Index", "Indice", 54},
    /* 56 */ {"Table does not exist. File", "Arquivo não existe. Arquivo"},
    /* 57 */ {"Corrupt index. Index", "Indice corrompido. Indice"},
    /* 58 */ {"Index is out of date. Table", "Indice com falta de dados. Reindexe arquivo"},
    /* 59 */ {"Number is out of range", "Número está fora dos limites"},
    /* 60 */ {"Table", "Arquivo", 59},
    /* 61 */ {"Index already exists", "Indice já existe"},
    /* 62 */ {"Object not locked", "Objeto não bloqueado"},
    /* 63 */ {"is not indexed and cannot be modified", "não é indexado e não pode ser modificado"},
    /* 64 */ {"Field", "Campo", 63},
    /* 65 */ {"is not of the expected type", "não é do tipo esperado"},
    /* 66 */ {"Cannot access field", "Não é possivel acessar campo"},
    /* 67 */ {"as type Text", "como tipo texto", 66},
    /* 68 */ {"is not a valid floating point value", "não é um valor válido", 0, 0, true},
    /* 69 */ {"Table does not exist. Table:", "Arquivo não existe. Arquivo:"},
    /* 70 */ {"Duplicate database name", "Nome de banco de dados duplicado"},
    /* 71 */ {"Invalid alias name", "Nome de alias inválido"},
    /* 72 */ {"I/O error 21", "Erro de entrada/saída 21 (unidade não está pronta)"},
    /* 73 */ {"Text exceeds memo capacity", "Texto excede a capacidade do campo memo"},
    /* 74 */ {"Cannot open file", "Não é possível abrir o arquivo"},
    /* 75 */ {"Stream write error", "Erro de gravação"},
    /* 76 */ {"Stream read error", "Erro de leitura"},
    /* 77 */ {"Operation aborted", "Operação cancelada"},
};
constexpr std::size_t kNumPassos = sizeof kPassos / sizeof kPassos[0];
// Inserting or removing a row shifts the numbers that the dependencies refer to. A changed count
// stops the build here, so that the numbers after the change get checked before the 77 is updated.
static_assert(kNumPassos == 77);

// Sought in exactly this spelling and anywhere in the text, whereas ehErroFinal looks only at the
// start and ignores case.
constexpr std::string_view kPrefixoFinal = "QWErroFinal";
constexpr std::string_view kAvisoFinal = "\r\n\r\nATENÇÃO: Problema não pode ser recuperado. Sistema será fechado.";
// Suppresses the beep and the box when it is the whole text; a message that merely contains it is
// shown.
constexpr std::string_view kSilencioso = "ABORT_SILENT";

}  // namespace

// An error becomes final in two ways: a step marked final replaces something, or the text carries
// the prefix. The prefix never reaches the result, and a final text ends with the closing notice.
MensagemTraduzida traduzirMensagem(const std::string& mensagem) {
  MensagemTraduzida r{mensagem, false};
  // Indexed by step number, so element 0 stays unused and 0 can mean "no dependency". A skipped
  // step keeps its false, which in turn skips the steps that depend on it: without step 4, neither
  // 5 nor 6 runs.
  bool substituiu[kNumPassos + 1] = {};
  for (std::size_t i = 0; i < kNumPassos; ++i) {
    const Passo& p = kPassos[i];
    if (p.depende1 && !substituiu[p.depende1]) continue;
    if (p.depende2 && !substituiu[p.depende2]) continue;
    substituiu[i + 1] = SubStr(r.texto, p.fragmento, p.substituto);
    if (substituiu[i + 1] && p.final) r.final = true;
  }
  // Removing one prefix can join the text around it into a new one: repeat.
  while (SubStr(r.texto, kPrefixoFinal, "")) r.final = true;
  // Appended last and exactly once, because TraduzMensagens removes it by cutting that many bytes
  // off the end.
  if (r.final) r.texto += kAvisoFinal;
  return r;
}

// Under FalharOperacao a final error leaves by exception, without beep or box; everything else
// goes on to the box. The exception text is translated and has lost its prefix, so ehErroFinal no
// longer recognises it.
void TraduzMensagens(const std::string& mensagem) {
  const MensagemTraduzida m = traduzirMensagem(mensagem);
  if (m.final && tratamentoErroFinal() == TratamentoErroFinal::FalharOperacao) {
    // Nobody is there to read a box and the program must go on: the notice
    // that the system will close would be false, so it is left out.
    const std::string texto = m.texto.substr(0, m.texto.size() - kAvisoFinal.size());
    // Logged before the throw, so the error is on record whatever the caller does with the
    // exception.
    plat::ui::log(plat::ui::LogLevel::Error, texto);
    throw plat::Exception(texto);
  }
  if (m.texto != kSilencioso) {
    Bip();
    ShowMensagemBox(m.texto, "MENSAGEM", mb::IconError | mb::Ok);
  }
  // Reached with a final error only under FecharPrograma, since the other choice has already
  // thrown. The request comes after the box has returned, so the message is presented before the
  // program is asked to end.
  if (m.final) plat::ui::requestQuit();
}
