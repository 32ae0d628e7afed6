/*
 * Turns a system abbreviation and a table code into the Portuguese caption of the option that
 * maintains the table. The captions sit in one constant array; getNomeOpcao decides which system's
 * rows may be searched, procurar does the search, and a second search among the rows with an empty
 * system catches what the first did not find. A pair found in neither place gives a fixed text, so
 * the caller receives a caption in every case. Nothing is changed at run time, so there is no
 * set-up and no order of calls to respect.
 */
#include "server/lgpd/NomesOpcoes.h"

#include <string_view>

namespace {

// One row of the table. The views point at string literals, which live as long as the program, so
// rows own no memory and can be constant expressions. A view built from a local std::string would
// dangle.
struct NomeOpcao {
  std::string_view sistema;  // empty: every system
  // Unique only together with sistema. EMPRESAS appears under all five systems, as "Manutenção de
  // Empresas" in ATQW and "Cadastro de Empresas" in the other four, so a search by code alone
  // would return whichever row comes first.
  std::string_view codigo;
  std::string_view legenda;
};

// The blank lines group the rows by system for the reader; the search compares every row until one
// matches and needs no sorting. If a system and code pair were entered twice, the later row would
// never be found. A row for a sixth system, or a second one for ATQW, also needs a change to the
// conditions in getNomeOpcao, which otherwise never ask for it.
constexpr NomeOpcao kNomes[] = {
    {"ATQW", "EMPRESAS", "Manuten\u00e7\u00e3o de Empresas"},

    {"DPQW", "CAT", "CAT-Comunica\u00e7\u00e3o de Acidente do Trabalho"},
    {"DPQW", "AFASTEMP", "Afastamentos de Empregados"},
    {"DPQW", "INFATEMP", "Informa\u00e7\u00f5es de Afastamentos Tempor\u00e1rios"},
    {"DPQW", "AMBTRAB", "Ambientes de Trabalho"},
    {"DPQW", "CPRBEF", "Contribui\u00e7\u00e3o Previdenci\u00e1ria s/Receita Bruta - EFQW"},
    {"DPQW", "EMPREGA", "Empregador/PF - Cadastro do Empregador"},
    {"DPQW", "INFEMPRG", "Empregador/PF - Informa\u00e7\u00f5es do Empregador"},
    {"DPQW", "DPEMPREG", "Empregador/PF - Empregados"},
    {"DPQW", "ESTRAB", "Empregador/PF - Informa\u00e7\u00f5es Trabalhador"},
    {"DPQW", "ESNASC", "Empregador/PF - Nascimento Trabalhador"},
    {"DPQW", "ESCTPS", "Empregador/PF - CTPS Trabalhador"},
    {"DPQW", "ESRIC", "Empregador/PF - RIC Trabalhador"},
    {"DPQW", "ESRG", "Empregador/PF - RG Trabalhador"},
    {"DPQW", "ESRNE", "Empregador/PF - RNE Trabalhador"},
    {"DPQW", "ESSOC", "Empregador/PF - \u00d3rg\u00e3o de Classe Trabalhador"},
    {"DPQW", "ESCNH", "Empregador/PF - CNH Trabalhador"},
    {"DPQW", "ESEND", "Empregador/PF - Endere\u00e7o Trabalhador"},
    {"DPQW", "ESESTR", "Empregador/PF - Trabalhador Estrangeiro"},
    {"DPQW", "ESDEF", "Empregador/PF - Defici\u00eancia Trabalhador"},
    {"DPQW", "ESCONT", "Empregador/PF - Contato Trabalhador"},
    {"DPQW", "ESOCLOG", "Log e-Social"},
    {"DPQW", "PENDESOC", "Pend\u00eancias e-Social"},
    {"DPQW", "ESTABI", "Estabilidades Provis\u00f3rias"},
    {"DPQW", "EXAMESMD", "Exames M\u00e9dicos"},
    {"DPQW", "MEDICOS", "Cadastro de M\u00e9dicos"},
    {"DPQW", "FISICPF", "Pessoas F\u00edsicas - Empregador/PF"},
    {"DPQW", "FISI", "Cadastro de Pessoas F\u00edsicas"},
    {"DPQW", "IMPPF", "Importa\u00e7\u00e3o de Pessoas F\u00edsicas"},
    {"DPQW", "DPFISIC", "Pessoas F\u00edsicas - Aut\u00f4nomos"},
    {"DPQW", "MVPF", "Movimento de Pessoas F\u00edsicas"},
    {"DPQW", "FUNCI", "Cadastro de Funcion\u00e1rios"},
    {"DPQW", "SLFML", "Dependentes Sal\u00e1rio-Fam\u00edlia"},
    {"DPQW", "SFSUSP", "Suspens\u00e3o do Sal\u00e1rio-Fam\u00edlia"},
    {"DPQW", "DPDTIR", "Dependentes Imposto de Renda"},
    {"DPQW", "ALTNOME", "Altera\u00e7\u00f5es - Nome Funcion\u00e1rio"},
    {"DPQW", "ALTEND", "Altera\u00e7\u00f5es - Endere\u00e7o Funcion\u00e1rio"},
    {"DPQW", "ALTGRAU", "Altera\u00e7\u00f5es - Grau de Instru\u00e7\u00e3o"},
    {"DPQW", "ALTCIVIL", "Altera\u00e7\u00f5es - Estado Civil"},
    {"DPQW", "ALTHOR", "Altera\u00e7\u00f5es - Hor\u00e1rio de Trabalho"},
    {"DPQW", "ALTSIND", "Altera\u00e7\u00f5es - Sindicato"},
    {"DPQW", "ALTADIC", "Altera\u00e7\u00f5es - Adicionais"},
    {"DPQW", "OBSCONTR", "Observa\u00e7\u00f5es do Contrato de Trabalho"},
    {"DPQW", "FILSIND", "Filia\u00e7\u00e3o Sindical"},
    {"DPQW", "ESTAG", "Cadastro de Estagi\u00e1rios"},
    {"DPQW", "DIRSIND", "Dirigentes Sindicais"},
    {"DPQW", "ALTCTPS", "Altera\u00e7\u00f5es - CTPS"},
    {"DPQW", "ALTRIC", "Altera\u00e7\u00f5es - RIC"},
    {"DPQW", "ALTRG", "Altera\u00e7\u00f5es - RG"},
    {"DPQW", "ALTRNE", "Altera\u00e7\u00f5es - RNE"},
    {"DPQW", "ALTOC", "Altera\u00e7\u00f5es - \u00d3rg\u00e3o de Classe"},
    {"DPQW", "ALTCNH", "Altera\u00e7\u00f5es - CNH"},
    {"DPQW", "ALTESTR", "Altera\u00e7\u00f5es - Estrangeiro"},
    {"DPQW", "ALTDEF", "Altera\u00e7\u00f5es - Defici\u00eancia"},
    {"DPQW", "ALTCONT", "Altera\u00e7\u00f5es - Contato"},
    {"DPQW", "REINTEGR", "Reintegra\u00e7\u00e3o de Funcion\u00e1rios"},
    {"DPQW", "ALTNASC", "Altera\u00e7\u00f5es - Nascimento"},
    {"DPQW", "EMPRESAS", "Cadastro de Empresas"},
    {"DPQW", "CONTATOS", "Contatos nas Empresas"},
    {"DPQW", "EMPRANOM", "Altera\u00e7\u00e3o do Nome-Cadastro de Empresas"},
    {"DPQW", "EMPRAEND", "Altera\u00e7\u00f5es de Endere\u00e7o no Cadastro de Empresas"},
    {"DPQW", "EMPRATIV", "Altera\u00e7\u00f5es de Atividade no Cadastro de Empresas"},
    {"DPQW", "EMPRAPAR", "Altera\u00e7\u00f5es em Par\u00e2metros no Cadastro de Empresas"},
    {"DPQW", "EMPRACAP", "Altera\u00e7\u00f5es de Capital no Cadastro de Empresas"},
    {"DPQW", "EMPSOCIO", "S\u00f3cios das Empresas"},
    {"DPQW", "STINF", "Situa\u00e7\u00f5es Informadas dos Funcion\u00e1rios"},
    {"DPQW", "GRCAGED", "Gera\u00e7\u00e3o CAGED"},
    {"DPQW", "PCNIS", "Cadastramento PIS/NIS"},
    {"DPQW", "PROCESOC", "Processos Administrativos/Judiciais e-Social"},
    {"DPQW", "EMPRARSP", "Altera\u00e7\u00f5es de Respons\u00e1vel no Cadastro de Empresas"},
    {"DPQW", "COMRDSP", "Redu\u00e7\u00e3o Jornada /Suspens\u00e3o Contrato Trabalho - MP 936/1045"},
    {"DPQW", "RESPRAIS", "Respons\u00e1veis RAIS"},
    {"DPQW", "RPAC", "Recibo de Pagamento a Contribuinte Individual"},
    {"DPQW", "RSPPPP", "Respons\u00e1veis PPP-Perfil Profissiogr\u00e1fico Previdenci\u00e1rio"},
    {"DPQW", "TOMADOR", "Cadastro de Tomadores de Servi\u00e7o"},

    {"EFQW", "CLIENTES", "Cadastro de Clientes"},
    {"EFQW", "CLIALT", "Altera\u00e7\u00f5es no Cadastro de Clientes"},
    {"EFQW", "MVFR", "Movimento de Fornecedores"},
    {"EFQW", "MVCL", "Movimento de Clientes"},
    {"EFQW", "FORNEC", "Cadastro de Fornecedores"},
    {"EFQW", "FORALT", "Altera\u00e7\u00f5es no Cadastro de Fornecedores"},
    {"EFQW", "FPRCREF", "Processos Referenciados de Fornecedores"},
    {"EFQW", "CONTABI", "Cadastro de Contabilistas"},
    {"EFQW", "FISICC", "Cadastro de Pessoas F\u00edsicas"},
    {"EFQW", "DIPJRS", "DIPJ - Rendimentos de S\u00f3cios"},
    {"EFQW", "DSPJDR", "DSPJ - Dirigentes"},
    {"EFQW", "DSPJRS", "DSPJ - Rendimentos de S\u00f3cios"},
    {"EFQW", "SAIDCG", "Sa\u00eddas - Cargas"},
    {"EFQW", "SAIDGR", "Sa\u00eddas - Guias de Recolhimento"},
    {"EFQW", "SAIBSM", "Sa\u00eddas - Bens e Mercadorias"},
    {"EFQW", "EMPRESAS", "Cadastro de Empresas"},
    {"EFQW", "CONTATOS", "Contatos nas Empresas"},
    {"EFQW", "EMPSOCIO", "S\u00f3cios das Empresas"},
    {"EFQW", "EMPRANOM", "Altera\u00e7\u00e3o do Nome-Cadastro de Empresas"},
    {"EFQW", "EMPRAEND", "Altera\u00e7\u00f5es de Endere\u00e7o no Cadastro de Empresas"},
    {"EFQW", "EMPRATIV", "Altera\u00e7\u00f5es de Atividade no Cadastro de Empresas"},
    {"EFQW", "EMPRAPAR", "Altera\u00e7\u00f5es em Par\u00e2metros no Cadastro de Empresas"},
    {"EFQW", "EMPRARES", "Altera\u00e7\u00f5es de Respons\u00e1vel no Cadastro de Empresas"},
    {"EFQW", "DMED", "Gera\u00e7\u00e3o DMED"},
    {"EFQW", "EMPRAIE", "Altera\u00e7\u00f5es de Inscri\u00e7\u00e3o Estadual no Cadastro de Empresas"},
    {"EFQW", "RESPON", "Cadastro de Respons\u00e1veis"},
    {"EFQW", "SAISRE", "Sa\u00eddas - Servi\u00e7os"},
    {"EFQW", "SAISOC", "Sa\u00eddas - S\u00f3cios"},
    {"EFQW", "SAISTM", "Sa\u00eddas - Transporte Multimodal"},
    {"EFQW", "SAISTC", "Sa\u00eddas - Transporte de Cargas"},
    {"EFQW", "CMBSVV", "Movimenta\u00e7\u00e3o di\u00e1ria de combust\u00edveis - Volume de vendas"},
    {"EFQW", "IMOVEIS", "Cadastro de Im\u00f3veis"},
    {"EFQW", "IMOVALT", "Altera\u00e7\u00f5es no Cadastro de Im\u00f3veis"},

    {"SCQW", "SIGECF", "Signat\u00e1rios da Escritura\u00e7\u00e3o Cont\u00e1bil Fiscal"},
    {"SCQW", "ESTAB", "Cadastro de Estabelecimentos"},
    {"SCQW", "PARTE", "Partes Relacionadas"},
    {"SCQW", "IDCLIFOR", "Identifica\u00e7\u00e3o de Clientes e Fornecedores"},
    {"SCQW", "EMPRESAS", "Cadastro de Empresas"},
    {"SCQW", "EMPRANOM", "Altera\u00e7\u00e3o do Nome-Cadastro de Empresas"},
    {"SCQW", "EMPRAEND", "Altera\u00e7\u00e3o do Endere\u00e7o-Cadastro de Empresas"},
    {"SCQW", "EMPRAREP", "Altera\u00e7\u00e3o do Representante-Cadastro de Empresas"},
    {"SCQW", "EMPRACTB", "Altera\u00e7\u00e3o do Contabilista-Cadastro de Empresas"},
    {"SCQW", "EMPRAPAR", "Altera\u00e7\u00e3o de Par\u00e2metros-Cadastro de Empresas"},
    {"SCQW", "EMPRAORG", "Altera\u00e7\u00e3o do \u00d3rg\u00e3o de Registro-Cadastro de Empresas"},
    {"SCQW", "SIGNATA", "Signat\u00e1rios das Demonstra\u00e7\u00f5es"},
    {"SCQW", "AUDITOR", "Auditores Independentes"},

    {"GEQW", "ANIVER", "Lista de Aniversariantes"},
    {"GEQW", "BOLETOS", "Boletos Banc\u00e1rios"},
    {"GEQW", "CHEQUES", "Controle de Cheques"},
    {"GEQW", "CONTATOS", "Contatos nos Clientes"},
    {"GEQW", "SOCIOS", "S\u00f3cios dos Clientes"},
    {"GEQW", "CLI", "Cadastro de Clientes"},
    {"GEQW", "CAMPLVR", "Campos Livres dos Clientes"},
    {"GEQW", "ALTCSNOM", "Altera\u00e7\u00f5es de Nome no Cadastro de Clientes"},
    {"GEQW", "INTEGR", "Integra\u00e7\u00e3o dos Clientes"},
    {"GEQW", "CTRSOC", "Contrato Social"},
    {"GEQW", "CSOCADM", "Contrato Social - Administradores"},
    {"GEQW", "FORN", "Cadastro de Fornecedores"},
    {"GEQW", "EMPRESAS", "Cadastro de Empresas"},
    {"GEQW", "SOCIOEMP", "S\u00f3cios das Empresas"},
    {"GEQW", "RELCLI", "Rela\u00e7\u00e3o de Clientes"},

    {"", "CONFENT", "Cadastro de Usu\u00e1rios e Senhas"},
    {"", "SENUDET", "Cadastro de Usu\u00e1rios - Acessos"},
    {"", "SENUSU", "Cadastro de Usu\u00e1rios"},
    {"", "SNDTREP", "Replicar permissoes grupo"},
};

// Returns the first row where both texts are equal, comparing whole strings. For DPQW and "ESTAB"
// neither "ESTABI" nor "ESTRAB" matches, and the "ESTAB" row of SCQW fails on the system, so the
// answer is null. The pointer leads into the constant table: it stays valid for the whole run and
// must not be deleted.
const NomeOpcao* procurar(std::string_view sistema, std::string_view codigo) {
  for (const auto& n : kNomes)
    if (n.sistema == sistema && n.codigo == codigo) return &n;
  // Null is an ordinary answer here, and the caller must test for it before reading the caption.
  return nullptr;
}

}  // namespace

// Three cases show the path. "EFQW" with "CLIENTES" is found among the system's own rows and gives
// "Cadastro de Clientes". "EFQW" with "SENUSU" is missed there and found among the common rows as
// "Cadastro de Usuários". "efqw" with "CLIENTES" passes no condition, because case counts, is
// missed among the common rows too, and ends as "Opção não Listada".
std::string getNomeOpcao(const std::string& sistema, const std::string& codigo) {
  const NomeOpcao* achado = nullptr;
  // ATQW has a single row, so its one code is tested here and its other codes go straight to the
  // common rows. An abbreviation outside the five also leaves achado null, which is not an error.
  if (sistema == "ATQW" && codigo == "EMPRESAS")
    achado = procurar("ATQW", codigo);
  else if (sistema == "DPQW" || sistema == "EFQW" || sistema == "SCQW" || sistema == "GEQW")
    achado = procurar(sistema, codigo);
  // Runs only after a miss, so a system's own caption wins over a common one for the same code. It
  // also serves an empty sistema, which passes neither condition above: "" with "SENUDET" still
  // gives "Cadastro de Usuários - Acessos".
  if (!achado) achado = procurar("", codigo);
  // The caption is copied into a new string that the caller owns. A missing option is told apart
  // only by its text, since no flag or exception marks it.
  return achado ? std::string(achado->legenda) : std::string("Op\u00e7\u00e3o n\u00e3o Listada");
}

// Counts by exact comparison of the system, without the fallback to the common rows that
// getNomeOpcao has: "ATQW" gives 1, "SCQW" 13, "" the 4 common rows, and an unknown abbreviation
// 0. Adding or removing a row changes these figures.
int quantidadeNomesOpcoes(const std::string& sistema) {
  int n = 0;
  // The comparison binds tighter than the conditional, and the conditional tighter than +=, so a
  // row adds 1 or 0 to n.
  for (const auto& nome : kNomes) n += nome.sistema == sistema ? 1 : 0;
  return n;
}
