#pragma once
// The pictures of the library's buttons. Each comes from the desktop's icon
// theme by its freedesktop name and, where the theme lacks it (or there is no
// theme, as on a server without a desktop), from the style's own standard
// pictures, so no button is ever blank. Main thread only.
#include <QIcon>
#include <QString>
#include <initializer_list>
#include <optional>

class QAbstractButton;
class QWidget;

namespace qwvcl {

enum class Figura {
  Buscar,
  Filtrar,
  Destacar,
  Ordenar,
  Informacoes,
  Colunas,
  ColunasFixas,
  Transferir,
  Fechar,
  Aplicar,
  Cancelar,
  Confirmar,
  Imprimir,
  Visualizar,
  Salvar,
  Abrir,
  EMail,
  Limpar,
  Incluir,
  Excluir,
  Restaurar,
  Interromper,
  Atualizar,
  Exportar,
  Localizar,
  Acima,
  Abaixo,
  Alfabetica,
  MarcarTodos,
};

QIcon figura(Figura f);

// The picture a button with this caption carries ("&" ignored), if any.
std::optional<Figura> figuraDoTexto(const QString& texto);

// Gives the button its picture and, when dica is not empty, its hint.
void vestirBotao(QAbstractButton& botao, Figura f, const QString& dica = {});

// Every button of janela that has no picture gets the one of its caption;
// a hint kept in the button's "Hint" property becomes its tooltip.
void vestirBotoes(QWidget& janela);

// The width button needs to show its caption and its picture whole at its
// font in use, never less than its width now. Dialogs laid out in pixels
// widen a button to it, so a larger desktop font cuts no caption.
int larguraParaLegenda(const QAbstractButton& botao);

// Widens botao to larguraParaLegenda, keeping its right edge when
// pelaDireita (a button of a row aligned to the window's right), else its
// left edge.
void alargarParaLegenda(QAbstractButton& botao, bool pelaDireita);

// A row of buttons laid out left to right as designed: each widened to
// larguraParaLegenda, the designed gaps kept, the first where it is.
// Answers the right edge of the last (one past it).
int enfileirarBotoes(std::initializer_list<QAbstractButton*> fila);

}  // namespace qwvcl
