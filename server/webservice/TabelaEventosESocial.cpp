/*
 * Holds two constant tables, the eSocial event kinds and the FGTS value types, initialised at
 * compile time so that static initialisers elsewhere can read them. An event's number is its
 * position, and the numbers in the margin are only comments, so an entry inserted or moved in the
 * middle silently changes the meaning of stored records. The positions do not follow the event
 * codes throughout: S-1295 is 45, after S-5012, and S-2260 is 47. A title must begin with its
 * six-character code, because the code is cut from it and names the event's folder.
 */
#include "server/webservice/TabelaEventosESocial.h"

// Number 12 carries the event's official title.

constinit const std::array<TEventoESocial, kQuantidadeEventosESocial> TabelaEventosESocial{{
    /*  0 */ {"S-1000 Informações do Empregador/Contribuinte/Órgão Público", "evtInfoEmpregador", "infoEmpregador",
              "nrInsc", "idePeriodo"},
    /*  1 */
    {"S-1005 Tabela de Estabelecimentos, Obras ou Unidades Órgãos Públicos", "evtTabEstab", "infoEstab",
     "ideEstab_nrInsc", "ideEstab"},
    /*  2 */ {"S-1010 Tabela de Rubricas", "evtTabRubrica", "infoRubrica", "codRubr", "ideRubrica"},
    /*  3 */ {"S-1020 Tabela de Lotações Tributárias", "evtTabLotacao", "infoLotacao", "codLotacao", "ideLotacao"},
    /*  4 */ {"S-1030 Tabela de Cargos/Empregos Públicos", "evtTabCargo", "infoCargo", "codCargo", "ideCargo"},
    /*  5 */ {"S-1035 Tabela de Carreiras Públicas", "evtTabCarreira", "infoCarreira", "codCarreira", ""},
    /*  6 */ {"S-1040 Tabela de Funções e Cargos em Comissão", "evtTabFuncao", "infoFuncao", "codFuncao", ""},
    /*  7 */
    {"S-1050 Tabela de Horários/Turnos de Trabalho", "evtTabHorTur", "infoHorContratual", "codHorContrat",
     "ideHorContratual"},
    /*  8 */ {"S-1060 Tabela de Ambientes de Trabalho", "evtTabAmbiente", "infoAmbiente", "codAmb", "ideAmbiente"},
    /*  9 */
    {"S-1070 Tabela de Processos Administrativos/Judiciais", "evtTabProcesso", "infoProcesso", "tpProc;nrProc",
     "ideProcesso"},
    /* 10 */ {"S-1080 Tabela de Operadores Portuários", "evtTabOperPort", "infoOperPortuario", "cnpjOpPortuario", ""},
    /* 11 */
    {"S-1200 Remuneração de trabalhador vinculado ao Regime Geral de Previdência Social", "evtRemun", "", "cpfTrab",
     ""},
    /* 12 */
    {"S-1202 Remuneração de Servidor vinculado a Regime Próprio de Previdência Social-RPPS", "evtRmnRPPS", "",
     "cpfTrab", ""},
    /* 13 */ {"S-1207 Benefícios Previdenciários-RPPS", "evtBenPrRP", "", "cpfTrab", ""},
    /* 14 */ {"S-1210 Pagamentos de Rendimentos do Trabalho", "evtPgtos", "", "cpfBenef", ""},
    /* 15 */ {"S-1250 Aquisição de Produção Rural", "evtAqProd", "", "nrInscAdq;IndAquis", ""},
    /* 16 */
    {"S-1260 Comercialização da Produção Rural Pessoa Física", "evtComProd", "", "nrInscEstabRural;indComerc", ""},
    /* 17 */
    {"S-1270 Contratação de Trabalhadores Avulsos Não Portuários", "evtContratAvNP", "", "remunAvNP_nrInsc", ""},
    /* 18 */ {"S-1280 Informações Complementares aos Eventos Periódicos", "evtInfoComplPer", "", "perApur", ""},
    /* 19 */ {"S-1298 Reabertura dos Eventos Periódicos", "evtReabreEvPer", "", "perApur", ""},
    /* 20 */ {"S-1299 Fechamento Eventos Periódicos", "evtFechaEvPer", "", "perApur", ""},
    /* 21 */ {"S-1300 Contribuição Sindical Patronal", "evtContrSindPatr", "", "perApur", ""},
    /* 22 */ {"S-2100 Cadastramento Inicial do Vínculo", "evtCadInicial", "", "matricula", ""},
    /* 23 */ {"S-2190 Registro Preliminar do Trabalhador", "evtAdmPrelim", "", "cpfTrab;dtAdm", ""},
    /* 24 */ {"S-2200 Admissão de Trabalhador", "evtAdmissao", "", "matricula", ""},
    /* 25 */ {"S-2205 Alteração de Dados Cadastrais do Trabalhador", "evtAltCadastral", "", "cpfTrab;dtAlteracao", ""},
    /* 26 */
    {"S-2206 Alteração de Contrato de Trabalho/Relação Estatutária", "evtAltContratual", "", "matricula;dtAlteracao",
     ""},
    /* 27 */ {"S-2210 Comunicação de Acidente Trabalho", "evtCAT", "", "cpfTrab;dtAcid", ""},
    /* 28 */ {"S-2220 Monitoramento da Saúde do Trabalhador", "evtMonit", "", "cpfTrab;matricula;dtAso", ""},
    /* 29 */ {"S-2230 Afastamento Temporário", "evtAfastTemp", "", "cpfTrab", ""},
    /* 30 */
    {"S-2240 Condições Ambientais do Trabalho/Agentes Nocivos", "evtExpRisco", "",
     "cpfTrab;matricula;codCateg;dtIniCondicao", ""},
    /* 31 */ {"S-2241 Insalubridade, Periculosidade e Aposentadoria Especial", "evtInsApo", "", "matricula", ""},
    /* 32 */ {"S-2250 Aviso Prévio", "evtAvPrevio", "", "matricula", ""},
    /* 33 */ {"S-2298 Reintegração/Outros Provimentos", "evtReintegr", "", "matricula", ""},
    /* 34 */ {"S-2299 Desligamento", "evtDeslig", "", "matricula;dtDeslig", ""},
    /* 35 */
    {"S-2300 Trabalhador Sem Vínculo de Emprego/Estatutário-Início", "evtTSVInicio", "", "cpfTrab;matricula", ""},
    /* 36 */
    {"S-2306 Trabalhador Sem Vínculo de Emprego/Estatutário-Alteração Contratual", "evtTSVAltContr", "",
     "cpfTrab;matricula;dtAlteracao", ""},
    /* 37 */
    {"S-2399 Trabalhador Sem Vínculo de Emprego/Estatutário-Término", "evtTSVTermino", "", "cpfTrab;matricula;dtTerm",
     ""},
    /* 38 */
    {"S-2400 Cadastro de Benefícios Previdenciários-RPPS", "evtCdBenPrRP", "", "cpfBenef;tpBenef;nrBenefic", ""},
    /* 39 */ {"S-3000 Exclusão de Eventos", "evtExclusao", "", "nrRecEvt", ""},
    /* 40 */ {"S-4000 Solicitação de Totalização Bases e Contribuições", "evtSolicit", "", "", ""},
    /* 41 */ {"S-5001 Informações das contribuições sociais por trabalhador", "evtBasesTrab", "", "", ""},
    /* 42 */ {"S-5002 Imposto de Renda Retido na Fonte", "evtInfBenef", "", "", ""},
    /* 43 */ {"S-5011 Informações das contribuições sociais consolidadas por contribuinte", "evtCS", "", "", ""},
    /* 44 */ {"S-5012 Informações do IRRF consolidadas por contribuinte", "evtIrrf", "", "", ""},
    /* 45 */ {"S-1295 Solicitação de Totalização para Pagamento em Contingência", "evtTotConting", "", "perApur", ""},
    /* 46 */ {"S-ERRO Evento para controle de erros", "Erro", "", "", ""},
    /* 47 */
    {"S-2260 Convocação para Trabalho Intermitente", "evtConvInterm", "", "cpfTrab;matricula;dtInicio",
     "evtConvInterm"},
    /* 48 */ {"S-2500 Processo Trabalhista", "evtProcTrab", "", "nrProcTrab;cpfTrab", ""},
    /* 49 */
    {"S-2501 Informações de Tributos Decorrentes de Processo Trabalhista", "evtContProc", "", "nrProcTrab;perApurPgto",
     ""},
    /* 50 */ {"S-3500 Exclusão de Eventos - Processo Trabalhista", "evtExcProcTrab", "", "nrRecEvt", ""},
    /* 51 */
    {"S-5501 Informações Consolidadas de Tributos Decorrentes de Processo Trabalhista", "evtTribProcTrab", "",
     "nrProcTrab;perApur", ""},
    /* 52 */
    {"S-2221 Exame Toxicológico do Motorista Profissional Empregado", "evtToxic", "", "cpfTrab;matricula;deExame", ""},
}};

// The position here is not the code: "11" is at 0 and "18" at 7, but "21" follows at 8 and "98"
// comes after "32", at 20. An entry has to be matched by its first two characters, so each text
// must keep the two digits and the hyphen in front. The size comes from kQuantidadeTiposValorFGTS
// in the header and has to grow with the list: one entry too many does not compile, while one too
// few compiles and leaves an empty text at the end.
constinit const std::array<std::string_view, kQuantidadeTiposValorFGTS> TabelaTiposValorFGTS{
    "11-Mensal",
    "12-13°",
    "13-(P.Ant) Mensal",
    "14-(P.Ant) 13º",
    "15-Aprendiz",
    "16-13° Aprendiz",
    "17-(P.Ant) Aprendiz",
    "18-(P.Ant) 13º Aprendiz",
    "21-Mês Resc.",
    "22-13°Resc.",
    "23-API",
    "24-(P.Ant) Mês Resc.",
    "25-(P.Ant) 13º Resc.",
    "26-(P.Ant) API",
    "27-Mês Resc.Aprendiz",
    "28-13° Resc.Aprendiz",
    "29-API - Aprendiz",
    "30-(P.Ant) Mês Resc.Apr.",
    "31-(P.Ant) 13° Resc.Apr.",
    "32-(P.Ant) API Aprendiz",
    "98-eConsignado",
    "99-TOTALIZAÇÃO",
};
