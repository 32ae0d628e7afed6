/*
 * Describes in code the layout of the user, user access and log tables, each through a function
 * that takes the table by reference. The TDMUsuarios constructor applies them to its own members,
 * together with a fourth definition kept elsewhere, so a constructed object has its tables fully
 * described. Within a function the names come first, then fields, then the indices that refer to
 * those fields by name, and Loaded closes the definition. The functions only add fields and
 * indices, so they expect a table not yet defined.
 */
#include "server/lgpd/TDMUsuarios.h"

#include "server/core/cadastro/DefinicaoCampos.h"
#include "server/core/cadastro/TBConfSerpro.h"

using definicao::campo;
using definicao::indice;
using definicao::simNao;

namespace {

// Option lists start with the word Combo and go on in pairs of stored value and label: here 0 is
// stored for "Não acessa", 1 for "Pelas Permissões" and 2 for "Acesso Total". A missing half would
// shift all the pairs after it.
std::vector<std::string> acessoSistema() {
  return {"Combo", "0", "N\u00e3o acessa", "1", "Pelas Permiss\u00f5es", "2", "Acesso Total"};
}

}  // namespace

TDMUsuarios::TDMUsuarios() {
  definirTBUsuarios(TBUsuarios);
  definirTBDetalhesUsuarios(TBDetalhesUsuarios);
  definirTBLog(TBLog);
  definirTBConfSerpro(TBConfSerpro);
}

TDMUsuarios::~TDMUsuarios() = default;

// Brings the log table back to its two standard indices, which must stay the same as those at the
// end of definirTBLog.
void TDMUsuarios::definirIndicesLog() {
  // Only the count is compared, not the names, so right after construction this returns at once.
  // With three indices, the loop deletes positions 2, 1 and 0; going from the end means no
  // remaining index changes position during the deletion.
  if (TBLog.IndicesDef.Count() == 2) return;
  while (TBLog.IndicesDef.Count() > 0) TBLog.IndicesDef.Delete(TBLog.IndicesDef.Count() - 1);
  indice(TBLog, "Data", "Data", 1, false);
  indice(TBLog, "Arquivo", "Arquivo", 2, false);
}

void definirTBUsuarios(QWTable& t) {
  t.setArquivo("SENUSU");
  t.setNomeEstrutura("SENUSU");
  t.setNomeArquivoEstrutura("stuser");
  t.setCampoChave("Codigo");
  // The same caption that getNomeOpcao gives for the code SENUSU; a change to one needs the other.
  t.NomeOpcao = "Cadastro de Usu\u00e1rios";
  t.DiretorioTipo = tdExplicito;
  campo(t, "Codigo", qwCodigoAutoInc, 5).setTitulo("C\u00f3digo");
  campo(t, "Nome", qwTexto, 51).setTamanhoEntrada(40).setTitulo("Nome Usu\u00e1rio");
  campo(t, "NomeCompleto", qwTexto, 101).setTamanhoEntrada(80).setTitulo("Nome Completo");
  campo(t, "Senha", qwTexto, 21).setTitulo("Senha");
  campo(t, "DiasLog", qwCodigo, 3).setTitulo("Dias Log");
  campo(t, "CofreDocCNPJ", qwInscricaoMista).setTitulo("Cofre-Doc CNPJ/CPF");
  campo(t, "CofreDocChave", qwTexto, 51).setTamanhoEntrada(40).setTitulo("Cofre-Doc Chave");
  campo(t, "VerificacaoESocial", qwCaractere)
      .setTitulo("Verificar Envios/Pend\u00eancias e-Social")
      .setOpcoes({"Combo", "0", "Continuamente", "1", "Ao sair do sistema", "2", "Nunca"});
  campo(t, "DataCadastro", qwData).setTitulo("Data do Cadastro");
  campo(t, "DataSaida", qwData).setTitulo("Data de Sa\u00edda");
  campo(t, "PermiteEnviarEmail", qwCaractere).setTitulo("Permite Enviar Email").setOpcoes(simNao());
  campo(t, "EnviaContratoImpr", qwCaractere).setTitulo("Contrato").setOpcoes(simNao());
  campo(t, "EnviaNFImpr", qwCaractere).setTitulo("Nota Fiscal").setOpcoes(simNao());
  campo(t, "EnviaRecCbrImpr", qwCaractere).setTitulo("Recibo Cobran\u00e7a").setOpcoes(simNao());
  campo(t, "EnviaReciboImpr", qwCaractere).setTitulo("Recibo").setOpcoes(simNao());
  // The stored value is the number of days itself and not a position in the list, which is why it
  // jumps from 7 to 10, 15, 20 and 30; 0 turns the warning off.
  campo(t, "AvisoCopia", qwCaractere)
      .setTitulo("Aviso \u00daltima C\u00f3pia de Seguran\u00e7a")
      .setOpcoes({"Combo",   "0",  "N\u00e3o Avisar", "1",  "1 Dia",  "2", "2 Dias", "3",  "3 Dias",  "4",
                  "4 Dias",  "5",  "5 Dias",          "6",  "6 Dias", "7", "7 Dias", "10", "10 Dias", "15",
                  "15 Dias", "20", "20 Dias",         "30", "30 Dias"});
  campo(t, "EdAutomCadPad", qwCaractere)
      .setTitulo("Edi\u00e7\u00e3o Autom\u00e1tica em Entradas de Dados")
      .setOpcoes(simNao());
  // Adds one access field per system, named "Atqw" and titled "ATQW", all with the same three
  // levels. The field name keeps its mixed case, and only the copy in titulo is changed.
  for (const char* sistema : {"Atqw", "Dpqw", "Efqw", "Scqw", "Geqw"}) {
    std::string titulo(sistema);
    // Raises ASCII letters by hand, independent of the locale: 't' is 116, and 116 - 97 + 65 = 84
    // is 'T'. The arithmetic is done in int, hence the cast back.
    for (char& c : titulo) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    campo(t, sistema, qwCaractere).setTitulo(titulo).setOpcoes(acessoSistema());
  }
  campo(t, "AgendaSetor", qwCaractere)
      .setTitulo("Setor")
      .setOpcoes({"Combo", "0", "Testes", "1", "Desenvolvimento", "2", "Suporte", "3", "Administrativo", "4",
                  "Comercial", "99", "Inativos"});
  // The stored value is the number of minutes, with 0 for no notice.
  campo(t, "AgendaNotificar", qwCaractere)
      .setTitulo("Notificar")
      .setOpcoes({"Combo", "0", "N\u00e3o Nofiticar", "5", "5 minutos", "15", "15 minutos", "30", "30 minutos", "60",
                  "60 minutos"});
  campo(t, "AgendaUnidadeBases", qwTexto, 2).setTitulo("Unidade das Bases");
  campo(t, "Hash", qwTexto, 41).setTitulo("Hash");
  campo(t, "AcessoCadastroUsuarios", qwCaractere).setTitulo("Cadastro de Usu\u00e1rios").setOpcoes(simNao());
  campo(t, "ModoInterligacao", qwCaractere)
      .setTitulo("Modo de Interliga\u00e7\u00e3o")
      .setOpcoes({"Combo", "0", "Manual", "1", "Autom\u00e1tico", "2", "Autom\u00e1tico com Confirma\u00e7\u00e3o"});
  campo(t, "VerificacaoIntervalos", qwCaractere).setTitulo("Verifica\u00e7\u00e3o de Intervalos").setOpcoes(simNao());
  campo(t, "Espacos", qwTexto, 951).setTitulo("Espacos");
  indice(t, "Nome", "Nome", 1);
  indice(t, "Codigo", "Codigo", 2, false);
  indice(t, "DataSaida", "DataSaida", 3, false);
  indice(t, "Hash", "Hash", 4, false);
  // Refers to the index by name, so it must match one defined above.
  t.setIndiceConsulta("Nome");
  t.Loaded();
}

void definirTBDetalhesUsuarios(QWTable& t) {
  t.setArquivo("SENUDET");
  t.setNomeEstrutura("SENUDET");
  // Names the same structure file as the user table, while the structure name differs.
  t.setNomeArquivoEstrutura("stuser");
  t.NomeOpcao = "Cadastro de Usu\u00e1rios - Acessos";
  t.DiretorioTipo = tdExplicito;
  campo(t, "Usuario", qwCodigo, 5).setTitulo("Usu\u00e1rio");
  campo(t, "Sistema", qwTexto, 5).setTitulo("Sistema");
  campo(t, "Grupo", qwTexto, 257).setTitulo("Grupo");
  campo(t, "EmpresaBloqueada", qwCaractere).setTitulo("Empresa Bloqueada").setOpcoes(simNao()).setElementos(1000);
  // This field and MenuAtivo have 400 elements each, and IdentificadorTabela has 700 like the
  // three permission fields after it. Change the counts of a group together, or some identifiers
  // would have no matching flag.
  campo(t, "IdentificadorMenu", qwCodigo, 3).setTitulo("Nome Menu").setElementos(400);
  campo(t, "MenuAtivo", qwCaractere).setTitulo("Menu Ativo").setOpcoes(simNao()).setElementos(400);
  campo(t, "IdentificadorTabela", qwCodigo, 3).setTitulo("Nome Tabela").setElementos(700);
  campo(t, "PodeIncluir", qwCaractere).setTitulo("Pode Incluir").setOpcoes(simNao()).setElementos(700);
  campo(t, "PodeAlterar", qwCaractere).setTitulo("Pode Alterar").setOpcoes(simNao()).setElementos(700);
  campo(t, "PodeEliminar", qwCaractere).setTitulo("Pode Eliminar").setOpcoes(simNao()).setElementos(700);
  campo(t, "Codigo", qwCodigoAutoIncLong, 2).setTitulo("C\u00f3digo");
  campo(t, "Espacos", qwTexto, 995).setTitulo("Espacos");
  indice(t, "UsuarioSistemaGrupo", "Usuario;Sistema;Grupo", 1, false);
  indice(t, "Usuario", "Usuario", 2, false);
  indice(t, "Codigo", "Codigo", 3);
  // An index that begins with Usuario cannot serve a search by system and group alone, so that
  // pair has its own.
  indice(t, "SistemaGrupo", "Sistema;Grupo", 4, false);
  indice(t, "Sistema", "Sistema", 5, false);
  t.Loaded();
}

// Unlike the two user tables, the log has a file name, GLG, that differs from its structure name,
// LOG.
void definirTBLog(QWTable& t) {
  t.setArquivo("GLG");
  t.setNomeEstrutura("LOG");
  t.setNomeArquivoEstrutura("stlog");
  t.setCampoChave("Codigo");
  t.NomeOpcao = "Log";
  t.DiretorioTipo = tdPrincipal;
  t.setExclusivoUsuario(true);
  t.Exclusao = true;
  t.PermiteConfAcesso = false;
  campo(t, "Codigo", qwCodigoAutoIncLong, 10).setRequerido(false).setAlteracao(false);
  // The one field here left without setRequerido(false); it is also the key of the first index.
  campo(t, "Data", qwData);
  campo(t, "Hora", qwCodigoChar, 2).setRequerido(false);
  campo(t, "Minuto", qwCodigoChar, 2).setRequerido(false);
  campo(t, "Segundo", qwCodigoChar, 2).setRequerido(false);
  campo(t, "Empresa", qwCodigo, 5).setRequerido(false);
  campo(t, "Arquivo", qwTexto, 9).setTamanhoEntrada(1).setRequerido(false);
  campo(t, "Operacao", qwCodigoChar, 1).setRequerido(false);
  campo(t, "Registro", qwCodigoLong, 10).setRequerido(false);
  campo(t, "Detalhes", qwHiperTexto).setRequerido(false);
  indice(t, "Data", "Data", 1, false);
  indice(t, "Arquivo", "Arquivo", 2, false);
  t.Loaded();
}
