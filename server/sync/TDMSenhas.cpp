/*
 * Defines the users table once and uses that definition twice. The constructor applies it to the
 * object's own table and registers the function itself with QWSenhas, so a table the engine builds
 * from it has the same fields and indexes; the destructor takes the registration back. Within the
 * definition, file and key settings come first, then the fields, the indexes and the closing
 * Loaded().
 */
#include "server/sync/TDMSenhas.h"

#include "qwvcl/recordengine/QWSenhas.h"
#include "server/core/cadastro/DefinicaoCampos.h"

using definicao::campo;
using definicao::indice;
using definicao::simNao;

TDMSenhas::TDMSenhas() {
  definirTBSenhas(TBSenhas);
  QWSenhas::registrarDefinicao(definirTBSenhas);
}

// Clears the registration without checking who made it, so destroying a second object would also
// withdraw the definition the first one registered.
TDMSenhas::~TDMSenhas() { QWSenhas::registrarDefinicao(nullptr); }

void definirTBSenhas(QWTable& t) {
  t.setArquivo("CONFENT");
  t.setNomeEstrutura("SENHAS");
  t.setNomeArquivoEstrutura("stsenha");
  t.DiretorioTipo = tdPrincipal;
  t.setCampoChave("Codigo");
  t.NomeOpcao = "Cadastro de Usu\u00e1rios";
  campo(t, "Codigo", qwCodigoAutoInc, 3).setAlteracao(false);
  campo(t, "Senha", qwCodigoLong, 10);
  campo(t, "Nome", qwTexto, 41).setTitulo("Nome Usu\u00e1rio");
  campo(t, "Empresas", qwCodigoChar, 2).setElementos(1000).setRequerido(false).setLimpaInsert(false);
  // Menus and MenusAc have 200 elements each, Tabelas and TabelasAC 700 each. Changing one count
  // leaves its partner at a different length.
  campo(t, "Menus", qwTexto, 31).setElementos(200).setRequerido(false).setLimpaInsert(false);
  campo(t, "MenusAc", qwCodigoChar, 2).setElementos(200).setRequerido(false).setLimpaInsert(false);
  campo(t, "Tabelas", qwTexto, 31).setElementos(700).setRequerido(false).setLimpaInsert(false);
  campo(t, "TabelasAC", qwCodigoChar, 2).setElementos(700).setRequerido(false).setLimpaInsert(false);
  // The limits are tighter than the size: it is 5, but the range runs only from 1 to 99.
  campo(t, "CodUsuario", qwCodigo, 5)
      .setTitulo("C\u00f3digo Usu\u00e1rio")
      .setMaxVal(99)
      .setMinVal(1)
      .setAlteracao(false);
  // After the leading "Combo" the options come in pairs of stored value and label: "1" stands for
  // "Ativo c/Detalhes".
  campo(t, "LogAtivo", qwCaractere)
      .setTitulo("Log")
      .setOpcoes({"Combo", "0", "Desativado", "1", "Ativo c/Detalhes", "2", "Ativo s/Detalhes"})
      .setRequerido(false);
  campo(t, "DiasLog", qwCodigo, 3).setTitulo("Dias Log").setRequerido(false);
  campo(t, "CofreDocCNPJ", qwInscricaoMista).setTitulo("Cofre-Doc CNPJ/CPF").setRequerido(false);
  campo(t, "CofreDocChave", qwTexto, 40).setTitulo("Cofre-Doc Chave").setRequerido(false);
  campo(t, "VerificacaoESocial", qwCaractere)
      .setTitulo("Verificar Envios/Pend\u00eancias e-Social")
      .setOpcoes({"Combo", "0", "Continuamente", "1", "Ao sair do sistema", "2", "Nunca"})
      .setRequerido(false);
  campo(t, "DataCadastro", qwData).setTitulo("Data do Cadastro");
  campo(t, "DataSaida", qwData).setTitulo("Data de Sa\u00edda").setRequerido(false);
  campo(t, "PermiteEnviarEmail", qwCaractere)
      .setTitulo("Permite Enviar Email")
      .setOpcoes(simNao())
      .setRequerido(false)
      .setLimpaInsert(false);
  campo(t, "EnviaContratoImpr", qwCaractere)
      .setTitulo("Contrato")
      .setOpcoes(simNao())
      .setRequerido(false)
      .setLimpaInsert(false);
  campo(t, "EnviaNFImpr", qwCaractere)
      .setTitulo("Nota Fiscal")
      .setOpcoes(simNao())
      .setRequerido(false)
      .setLimpaInsert(false);
  campo(t, "EnviaRecCbrImpr", qwCaractere)
      .setTitulo("Recibo Cobran\u00e7a")
      .setOpcoes(simNao())
      .setRequerido(false)
      .setLimpaInsert(false);
  campo(t, "EnviaReciboImpr", qwCaractere)
      .setTitulo("Recibo")
      .setOpcoes(simNao())
      .setRequerido(false)
      .setLimpaInsert(false);
  // The value and label pairs run on across the line breaks: the "4" that ends the first row
  // belongs to the "4 Dias" that starts the next. Entries have to be added two at a time.
  campo(t, "AvisoCopia", qwCaractere)
      .setTitulo("Aviso \u00daltima C\u00f3pia de Seguran\u00e7a")
      .setOpcoes({"Combo",   "0",  "N\u00e3o Avisar", "1",  "1 Dia",  "2", "2 Dias", "3",  "3 Dias",  "4",
                  "4 Dias",  "5",  "5 Dias",          "6",  "6 Dias", "7", "7 Dias", "10", "10 Dias", "15",
                  "15 Dias", "20", "20 Dias",         "30", "30 Dias"})
      .setRequerido(false);
  campo(t, "EdAutomCadPad", qwCaractere)
      .setTitulo("Edi\u00e7\u00e3o Autom\u00e1tica em Entradas de Dados")
      .setOpcoes(simNao())
      .setRequerido(false);
  campo(t, "Espacos", qwTexto, 919).setRequerido(false);
  indice(t, "Nome", "Nome", 1);
  indice(t, "CodUsuario", "CodUsuario", 2);
  t.setIndiceConsulta("Nome");
  t.Loaded();
}
