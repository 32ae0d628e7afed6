#pragma once
// The pictures of the library's buttons. Each comes from the desktop's icon
// theme by its freedesktop name and, where the theme lacks it (or there is no
// theme, as on a server without a desktop), from the style's own standard
// pictures, so no button is ever blank. Main thread only.
#include <QIcon>
#include <QString>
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
};

QIcon figura(Figura f);

// The picture a button with this caption carries ("&" ignored), if any.
std::optional<Figura> figuraDoTexto(const QString& texto);

// Gives the button its picture and, when dica is not empty, its hint.
void vestirBotao(QAbstractButton& botao, Figura f, const QString& dica = {});

// Every button of janela that has no picture gets the one of its caption;
// a hint kept in the button's "Hint" property becomes its tooltip.
void vestirBotoes(QWidget& janela);

}  // namespace qwvcl
