#include "server/persistence/TPersisteMensagem.h"

#include "platform/base/Exception.h"
#include "server/persistence/TPersisteSistema.h"

namespace {

int digitoHex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The title filter shared by the bulk deletions: the text is found anywhere
// in the title, both sides upper-cased by the database.
constexpr const char* kFiltroTitulo =
    "(CAST($2 AS text) = '' OR upper(m.titulo) LIKE upper('%' || CAST($2 AS text) || '%'))";

}  // namespace

std::string decodificarURL(std::string_view texto) {
  std::string saida;
  saida.reserve(texto.size());
  for (std::size_t i = 0; i < texto.size(); ++i) {
    if (texto[i] != '%') {
      saida += texto[i];
      continue;
    }
    const int alto = i + 2 < texto.size() ? digitoHex(texto[i + 1]) : -1;
    const int baixo = i + 2 < texto.size() ? digitoHex(texto[i + 2]) : -1;
    if (alto < 0 || baixo < 0) throw plat::Exception("Texto codificado inválido: sequência de escape malformada.");
    saida += static_cast<char>(alto * 16 + baixo);
    i += 2;
  }
  return saida;
}

void TPersisteMensagem::inserirMensagem(const TMensagem& mensagem) {
  int idOrigem = 0;
  int idDestino = 0;
  {
    // The lookups share this object's connection: the message service keeps
    // one connection for all its messages.
    TPersisteSistema sistemas(query->conexao());
    idOrigem = sistemas.getSistemaPorSigla(mensagem.getSistemaOrigem().getSigla())->getId();
    idDestino = sistemas.getSistemaPorSigla(mensagem.getSistemaDestino().getSigla())->getId();
  }
  query->execSQL(
      "INSERT INTO tb_mensagens (id_sistema_origem, id_sistema_destino, cpf_cnpj, data, hora, tipo_mensagem, "
      "titulo, mensagem, identificador, id_operacao, numero_documento, linha, registro, campo, lancamento, "
      "nome_empresa) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16)",
      {idOrigem, idDestino, mensagem.getCpfCnpj(), plat::dateToStr(mensagem.getData()),
       plat::timeToStr(mensagem.getHora()), mensagem.getTipo(), mensagem.getTitulo(), mensagem.getMensagem(),
       mensagem.getIdentificador(), static_cast<int>(mensagem.getOperacao()), mensagem.getNumeroDocumento(),
       mensagem.getLinha(), mensagem.getRegistro(), mensagem.getCampo(), mensagem.getLancamento(),
       mensagem.getNomeEmpresa()});
}

void TPersisteMensagem::inserirMensagemJSON(const nlohmann::ordered_json& json) {
  const auto lido = mjson::parse(decodificarURL(mjson::texto(json)));
  if (!lido || !mjson::ehObjeto(*lido)) throw plat::Exception("A mensagem recebida não é um objeto JSON válido.");
  TMensagem mensagem;
  mensagem.fromJSON(*lido);
  inserirMensagem(mensagem);
}

void TPersisteMensagem::entregarMensagensAoUsuario(int idUsuario) {
  // One statement: two reads of the same user at once may select the same
  // message, and the unique key (id_usuario, id_mensagem) then keeps one row.
  query->execSQL(
      "INSERT INTO tb_mensagens_usuarios (id_usuario, id_mensagem, visualizada, notificada, resumida, excluida) "
      "SELECT $1, m.id_mensagem, false, false, false, false FROM tb_mensagens m "
      "WHERE (m.id_sistema_destino IN (SELECT s.id_sistema FROM tb_usuarios u "
      "  JOIN tb_grupos g ON g.id_grupo = u.id_grupo "
      "  JOIN tb_permissoes_grupos pg ON pg.id_grupo = g.id_grupo "
      "  JOIN tb_permissoes p ON p.id_permissao = pg.id_permissao "
      "  JOIN tb_permissoes_sistemas ps ON ps.id_permissao = p.id_permissao "
      "  JOIN tb_sistemas s ON s.id_sistema = ps.id_sistema "
      "  JOIN tb_atributos a ON a.id_atributo = ps.id_atributo "
      "  WHERE u.id_usuario = $1 AND a.id_atributo IN (10001, 10002)) "
      " OR m.id_sistema_origem IN (SELECT s.id_sistema FROM tb_usuarios u "
      "  JOIN tb_grupos g ON g.id_grupo = u.id_grupo "
      "  JOIN tb_permissoes_grupos pg ON pg.id_grupo = g.id_grupo "
      "  JOIN tb_permissoes p ON p.id_permissao = pg.id_permissao "
      "  JOIN tb_permissoes_sistemas ps ON ps.id_permissao = p.id_permissao "
      "  JOIN tb_sistemas s ON s.id_sistema = ps.id_sistema "
      "  JOIN tb_atributos a ON a.id_atributo = ps.id_atributo "
      "  WHERE u.id_usuario = $1 AND a.id_atributo IN (10001, 10002))) "
      "AND NOT EXISTS (SELECT 1 FROM tb_mensagens_usuarios mu WHERE mu.id_usuario = $1 "
      "  AND mu.id_mensagem = m.id_mensagem) "
      "ORDER BY m.id_mensagem "
      "ON CONFLICT (id_usuario, id_mensagem) DO NOTHING",
      {idUsuario});
}

void TPersisteMensagem::marcarMensagemVisualizada(int idMensagem, int idUsuario) {
  query->execSQL(
      "UPDATE tb_mensagens_usuarios SET visualizada = true, resumida = true, notificada = true "
      "WHERE id_mensagem = $1 AND id_usuario = $2",
      {idMensagem, idUsuario});
}

void TPersisteMensagem::excluirMensagem(int idMensagem, int idUsuario) {
  query->execSQL("UPDATE tb_mensagens_usuarios SET excluida = true WHERE id_mensagem = $1 AND id_usuario = $2",
                 {idMensagem, idUsuario});
}

void TPersisteMensagem::excluirTodasMensagensPorUsuario(int idUsuario, std::string_view titulo) {
  query->execSQL(std::string("UPDATE tb_mensagens_usuarios mu SET excluida = true FROM tb_mensagens m "
                             "WHERE m.id_mensagem = mu.id_mensagem AND mu.id_usuario = $1 "
                             "AND mu.excluida IS NOT TRUE AND ") +
                     kFiltroTitulo,
                 {idUsuario, titulo});
}

void TPersisteMensagem::excluirMensagensUsuarioFiltroData(int idUsuario, std::string_view data,
                                                          std::string_view titulo) {
  query->execSQL(std::string("UPDATE tb_mensagens_usuarios mu SET excluida = true FROM tb_mensagens m "
                             "WHERE m.id_mensagem = mu.id_mensagem AND mu.id_usuario = $1 "
                             "AND mu.excluida IS NOT TRUE AND m.data = CAST($3 AS date) AND ") +
                     kFiltroTitulo,
                 {idUsuario, titulo, data});
}

void TPersisteMensagem::excluirMensagensUsuarioFiltroTipo(int idUsuario, int tipo, std::string_view titulo) {
  query->execSQL(std::string("UPDATE tb_mensagens_usuarios mu SET excluida = true FROM tb_mensagens m "
                             "WHERE m.id_mensagem = mu.id_mensagem AND mu.id_usuario = $1 "
                             "AND mu.excluida IS NOT TRUE AND m.tipo_mensagem = $3 AND ") +
                     kFiltroTitulo,
                 {idUsuario, titulo, tipo});
}
