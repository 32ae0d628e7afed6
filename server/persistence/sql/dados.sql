--versao=2.29
-- Migration script: the data half of the schema. It runs after the structure
-- exists, inside the migration's transaction, at every migration, so it is
-- written to run again: functions are replaced, triggers dropped and created,
-- and system rows (keys of 10000 and above) go through insert triggers that
-- turn a repeated insert into an update of the listed columns or into nothing.
-- An update that would change nothing is left out, so a migration leaves the
-- rows it finds right exactly as they were.
-- The built-in users are written by the program after this script, with
-- their passwords hashed (a salted hash can't be a literal here).
-- ------------------------------------------------------------------------
CREATE OR REPLACE FUNCTION insert_tb_distribuicao_sc() RETURNS trigger AS $$
BEGIN
  IF EXISTS (SELECT 1 FROM tb_distribuicao_sc WHERE grupo IS NOT DISTINCT FROM NEW.grupo AND codigo_empresa IS NOT DISTINCT FROM NEW.codigo_empresa AND tipo_documento IS NOT DISTINCT FROM NEW.tipo_documento) THEN
    RETURN NULL;
  END IF;
  RETURN NEW;
END;
$$ LANGUAGE plpgsql;
DROP TRIGGER IF EXISTS insert_tb_distribuicao_sc ON tb_distribuicao_sc;
CREATE TRIGGER insert_tb_distribuicao_sc BEFORE INSERT ON tb_distribuicao_sc
  FOR EACH ROW EXECUTE FUNCTION insert_tb_distribuicao_sc();
-- ------------------------------------------------------------------------
CREATE OR REPLACE FUNCTION insert_update_tb_grupos() RETURNS trigger AS $$
BEGIN
  IF NEW.id_grupo >= 10000 AND EXISTS (SELECT 1 FROM tb_grupos WHERE id_grupo = NEW.id_grupo) THEN
    UPDATE tb_grupos SET descricao = NEW.descricao WHERE id_grupo = NEW.id_grupo AND descricao IS DISTINCT FROM NEW.descricao;
    RETURN NULL;
  END IF;
  RETURN NEW;
END;
$$ LANGUAGE plpgsql;
DROP TRIGGER IF EXISTS insert_update_tb_grupos ON tb_grupos;
CREATE TRIGGER insert_update_tb_grupos BEFORE INSERT ON tb_grupos
  FOR EACH ROW EXECUTE FUNCTION insert_update_tb_grupos();
-- ------------------------------------------------------------------------
CREATE OR REPLACE FUNCTION insert_update_tb_permissoes() RETURNS trigger AS $$
BEGIN
  IF NEW.id_permissao >= 10000 AND EXISTS (SELECT 1 FROM tb_permissoes WHERE id_permissao = NEW.id_permissao) THEN
    UPDATE tb_permissoes SET descricao = NEW.descricao WHERE id_permissao = NEW.id_permissao AND descricao IS DISTINCT FROM NEW.descricao;
    RETURN NULL;
  END IF;
  RETURN NEW;
END;
$$ LANGUAGE plpgsql;
DROP TRIGGER IF EXISTS insert_update_tb_permissoes ON tb_permissoes;
CREATE TRIGGER insert_update_tb_permissoes BEFORE INSERT ON tb_permissoes
  FOR EACH ROW EXECUTE FUNCTION insert_update_tb_permissoes();
-- ------------------------------------------------------------------------
CREATE OR REPLACE FUNCTION insert_update_tb_sistemas() RETURNS trigger AS $$
BEGIN
  IF NEW.id_sistema >= 10000 AND EXISTS (SELECT 1 FROM tb_sistemas WHERE id_sistema = NEW.id_sistema) THEN
    UPDATE tb_sistemas SET sigla = NEW.sigla, nome = NEW.nome, visivel = NEW.visivel WHERE id_sistema = NEW.id_sistema AND (sigla, nome, visivel) IS DISTINCT FROM (NEW.sigla, NEW.nome, NEW.visivel);
    RETURN NULL;
  END IF;
  RETURN NEW;
END;
$$ LANGUAGE plpgsql;
DROP TRIGGER IF EXISTS insert_update_tb_sistemas ON tb_sistemas;
CREATE TRIGGER insert_update_tb_sistemas BEFORE INSERT ON tb_sistemas
  FOR EACH ROW EXECUTE FUNCTION insert_update_tb_sistemas();
-- ------------------------------------------------------------------------
CREATE OR REPLACE FUNCTION insert_update_tb_atributos() RETURNS trigger AS $$
BEGIN
  IF NEW.id_atributo >= 10000 AND EXISTS (SELECT 1 FROM tb_atributos WHERE id_atributo = NEW.id_atributo) THEN
    UPDATE tb_atributos SET descricao = NEW.descricao WHERE id_atributo = NEW.id_atributo AND descricao IS DISTINCT FROM NEW.descricao;
    RETURN NULL;
  END IF;
  RETURN NEW;
END;
$$ LANGUAGE plpgsql;
DROP TRIGGER IF EXISTS insert_update_tb_atributos ON tb_atributos;
CREATE TRIGGER insert_update_tb_atributos BEFORE INSERT ON tb_atributos
  FOR EACH ROW EXECUTE FUNCTION insert_update_tb_atributos();
-- ------------------------------------------------------------------------
CREATE OR REPLACE FUNCTION insert_update_tb_tipo_mensagens() RETURNS trigger AS $$
BEGIN
  IF NEW.tipo_mensagem >= 10000 AND EXISTS (SELECT 1 FROM tb_tipo_mensagens WHERE tipo_mensagem = NEW.tipo_mensagem) THEN
    UPDATE tb_tipo_mensagens SET descricao = NEW.descricao, visivel = NEW.visivel WHERE tipo_mensagem = NEW.tipo_mensagem AND (descricao, visivel) IS DISTINCT FROM (NEW.descricao, NEW.visivel);
    RETURN NULL;
  END IF;
  RETURN NEW;
END;
$$ LANGUAGE plpgsql;
DROP TRIGGER IF EXISTS insert_update_tb_tipo_mensagens ON tb_tipo_mensagens;
CREATE TRIGGER insert_update_tb_tipo_mensagens BEFORE INSERT ON tb_tipo_mensagens
  FOR EACH ROW EXECUTE FUNCTION insert_update_tb_tipo_mensagens();
-- ------------------------------------------------------------------------
CREATE OR REPLACE FUNCTION insert_update_tb_operacoes() RETURNS trigger AS $$
BEGIN
  IF NEW.id_operacao >= 10000 AND EXISTS (SELECT 1 FROM tb_operacoes WHERE id_operacao = NEW.id_operacao) THEN
    UPDATE tb_operacoes SET descricao = NEW.descricao WHERE id_operacao = NEW.id_operacao AND descricao IS DISTINCT FROM NEW.descricao;
    RETURN NULL;
  END IF;
  RETURN NEW;
END;
$$ LANGUAGE plpgsql;
DROP TRIGGER IF EXISTS insert_update_tb_operacoes ON tb_operacoes;
CREATE TRIGGER insert_update_tb_operacoes BEFORE INSERT ON tb_operacoes
  FOR EACH ROW EXECUTE FUNCTION insert_update_tb_operacoes();
-- ------------------------------------------------------------------------
CREATE OR REPLACE FUNCTION insert_update_tb_configuracoes() RETURNS trigger AS $$
BEGIN
  IF NEW.id_configuracao >= 10000 AND EXISTS (SELECT 1 FROM tb_configuracoes WHERE id_configuracao = NEW.id_configuracao) THEN
    RETURN NULL;
  END IF;
  RETURN NEW;
END;
$$ LANGUAGE plpgsql;
DROP TRIGGER IF EXISTS insert_update_tb_configuracoes ON tb_configuracoes;
CREATE TRIGGER insert_update_tb_configuracoes BEFORE INSERT ON tb_configuracoes
  FOR EACH ROW EXECUTE FUNCTION insert_update_tb_configuracoes();
-- ------------------------------------------------------------------------
CREATE OR REPLACE FUNCTION insert_update_tb_permissoes_sistemas() RETURNS trigger AS $$
BEGIN
  IF EXISTS (SELECT 1 FROM tb_permissoes_sistemas WHERE id_sistema = NEW.id_sistema AND id_permissao = NEW.id_permissao AND id_atributo = NEW.id_atributo) THEN
    RETURN NULL;
  END IF;
  RETURN NEW;
END;
$$ LANGUAGE plpgsql;
DROP TRIGGER IF EXISTS insert_update_tb_permissoes_sistemas ON tb_permissoes_sistemas;
CREATE TRIGGER insert_update_tb_permissoes_sistemas BEFORE INSERT ON tb_permissoes_sistemas
  FOR EACH ROW EXECUTE FUNCTION insert_update_tb_permissoes_sistemas();
-- ------------------------------------------------------------------------
CREATE OR REPLACE FUNCTION insert_update_tb_permissoes_grupos() RETURNS trigger AS $$
BEGIN
  IF EXISTS (SELECT 1 FROM tb_permissoes_grupos WHERE id_grupo = NEW.id_grupo AND id_permissao = NEW.id_permissao) THEN
    RETURN NULL;
  END IF;
  RETURN NEW;
END;
$$ LANGUAGE plpgsql;
DROP TRIGGER IF EXISTS insert_update_tb_permissoes_grupos ON tb_permissoes_grupos;
CREATE TRIGGER insert_update_tb_permissoes_grupos BEFORE INSERT ON tb_permissoes_grupos
  FOR EACH ROW EXECUTE FUNCTION insert_update_tb_permissoes_grupos();
-- ------------------------------------------------------------------------
-- senha is left out on purpose: a migration never resets a user's password.
CREATE OR REPLACE FUNCTION insert_update_tb_usuarios() RETURNS trigger AS $$
BEGIN
  IF NEW.id_usuario >= 10000 AND EXISTS (SELECT 1 FROM tb_usuarios WHERE id_usuario = NEW.id_usuario) THEN
    UPDATE tb_usuarios SET nome = NEW.nome, usuario = NEW.usuario, id_grupo = NEW.id_grupo, id_configuracao = NEW.id_configuracao WHERE id_usuario = NEW.id_usuario AND (nome, usuario, id_grupo, id_configuracao) IS DISTINCT FROM (NEW.nome, NEW.usuario, NEW.id_grupo, NEW.id_configuracao);
    RETURN NULL;
  END IF;
  RETURN NEW;
END;
$$ LANGUAGE plpgsql;
DROP TRIGGER IF EXISTS insert_update_tb_usuarios ON tb_usuarios;
CREATE TRIGGER insert_update_tb_usuarios BEFORE INSERT ON tb_usuarios
  FOR EACH ROW EXECUTE FUNCTION insert_update_tb_usuarios();
-- ------------------------------------------------------------------------
CREATE OR REPLACE FUNCTION insert_update_tb_tipos_periodicidade() RETURNS trigger AS $$
BEGIN
  IF NEW.tipo_periodicidade >= 10000 AND EXISTS (SELECT 1 FROM tb_tipos_periodicidade WHERE tipo_periodicidade = NEW.tipo_periodicidade) THEN
    UPDATE tb_tipos_periodicidade SET descricao = NEW.descricao WHERE tipo_periodicidade = NEW.tipo_periodicidade AND descricao IS DISTINCT FROM NEW.descricao;
    RETURN NULL;
  END IF;
  RETURN NEW;
END;
$$ LANGUAGE plpgsql;
DROP TRIGGER IF EXISTS insert_update_tb_tipos_periodicidade ON tb_tipos_periodicidade;
CREATE TRIGGER insert_update_tb_tipos_periodicidade BEFORE INSERT ON tb_tipos_periodicidade
  FOR EACH ROW EXECUTE FUNCTION insert_update_tb_tipos_periodicidade();
-- ------------------------------------------------------------------------
CREATE OR REPLACE FUNCTION insert_update_tb_tipos_agendamento() RETURNS trigger AS $$
BEGIN
  IF NEW.tipo_agendamento >= 10000 AND EXISTS (SELECT 1 FROM tb_tipos_agendamento WHERE tipo_agendamento = NEW.tipo_agendamento) THEN
    UPDATE tb_tipos_agendamento SET descricao = NEW.descricao WHERE tipo_agendamento = NEW.tipo_agendamento AND descricao IS DISTINCT FROM NEW.descricao;
    RETURN NULL;
  END IF;
  RETURN NEW;
END;
$$ LANGUAGE plpgsql;
DROP TRIGGER IF EXISTS insert_update_tb_tipos_agendamento ON tb_tipos_agendamento;
CREATE TRIGGER insert_update_tb_tipos_agendamento BEFORE INSERT ON tb_tipos_agendamento
  FOR EACH ROW EXECUTE FUNCTION insert_update_tb_tipos_agendamento();
-- ------------------------------------------------------------------------
CREATE OR REPLACE FUNCTION insert_update_tb_configuracao_tarefas() RETURNS trigger AS $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM tb_configuracao_tarefas) THEN
    NEW.id_configuracao := 10001;
    RETURN NEW;
  END IF;
  UPDATE tb_configuracao_tarefas SET unidade_sistemas = NEW.unidade_sistemas WHERE unidade_sistemas IS DISTINCT FROM NEW.unidade_sistemas;
  RETURN NULL;
END;
$$ LANGUAGE plpgsql;
DROP TRIGGER IF EXISTS insert_update_tb_configuracao_tarefas ON tb_configuracao_tarefas;
CREATE TRIGGER insert_update_tb_configuracao_tarefas BEFORE INSERT ON tb_configuracao_tarefas
  FOR EACH ROW EXECUTE FUNCTION insert_update_tb_configuracao_tarefas();
-- ------------------------------------------------------------------------
CREATE OR REPLACE FUNCTION insert_update_tb_cadastro_tarefas() RETURNS trigger AS $$
BEGIN
  IF NEW.id_cad_tarefa < 10000 THEN
    RETURN NULL;
  END IF;
  IF NEW.id_cad_tarefa >= 10000 AND EXISTS (SELECT 1 FROM tb_cadastro_tarefas WHERE id_cad_tarefa = NEW.id_cad_tarefa) THEN
    UPDATE tb_cadastro_tarefas SET id_sistema = NEW.id_sistema, descricao = NEW.descricao WHERE id_cad_tarefa = NEW.id_cad_tarefa AND (id_sistema, descricao) IS DISTINCT FROM (NEW.id_sistema, NEW.descricao);
    RETURN NULL;
  END IF;
  RETURN NEW;
END;
$$ LANGUAGE plpgsql;
DROP TRIGGER IF EXISTS insert_update_tb_cadastro_tarefas ON tb_cadastro_tarefas;
CREATE TRIGGER insert_update_tb_cadastro_tarefas BEFORE INSERT ON tb_cadastro_tarefas
  FOR EACH ROW EXECUTE FUNCTION insert_update_tb_cadastro_tarefas();
-- ------------------------------------------------------------------------
CREATE OR REPLACE FUNCTION insert_update_tb_status_execucao() RETURNS trigger AS $$
BEGIN
  IF NEW.id_status >= 10000 AND EXISTS (SELECT 1 FROM tb_status_execucao WHERE id_status = NEW.id_status) THEN
    UPDATE tb_status_execucao SET descricao = NEW.descricao WHERE id_status = NEW.id_status AND descricao IS DISTINCT FROM NEW.descricao;
    RETURN NULL;
  END IF;
  RETURN NEW;
END;
$$ LANGUAGE plpgsql;
DROP TRIGGER IF EXISTS insert_update_tb_status_execucao ON tb_status_execucao;
CREATE TRIGGER insert_update_tb_status_execucao BEFORE INSERT ON tb_status_execucao
  FOR EACH ROW EXECUTE FUNCTION insert_update_tb_status_execucao();
-- ------------------------------------------------------------------------
CREATE OR REPLACE FUNCTION insert_update_tb_tipo_log() RETURNS trigger AS $$
BEGIN
  IF NEW.tipo_log >= 10000 AND EXISTS (SELECT 1 FROM tb_tipo_log WHERE tipo_log = NEW.tipo_log) THEN
    UPDATE tb_tipo_log SET descricao = NEW.descricao WHERE tipo_log = NEW.tipo_log AND descricao IS DISTINCT FROM NEW.descricao;
    RETURN NULL;
  END IF;
  RETURN NEW;
END;
$$ LANGUAGE plpgsql;
DROP TRIGGER IF EXISTS insert_update_tb_tipo_log ON tb_tipo_log;
CREATE TRIGGER insert_update_tb_tipo_log BEFORE INSERT ON tb_tipo_log
  FOR EACH ROW EXECUTE FUNCTION insert_update_tb_tipo_log();
-- ------------------------------------------------------------------------
CREATE OR REPLACE FUNCTION insert_update_tb_versao_db() RETURNS trigger AS $$
BEGIN
  IF (SELECT count(*) FROM tb_versao_db) = 1 THEN
    UPDATE tb_versao_db SET versao = NEW.versao WHERE versao IS DISTINCT FROM NEW.versao;
    RETURN NULL;
  END IF;
  DELETE FROM tb_versao_db;
  RETURN NEW;
END;
$$ LANGUAGE plpgsql;
DROP TRIGGER IF EXISTS insert_update_tb_versao_db ON tb_versao_db;
CREATE TRIGGER insert_update_tb_versao_db BEFORE INSERT ON tb_versao_db
  FOR EACH ROW EXECUTE FUNCTION insert_update_tb_versao_db();
-- ------------------------------------------------------------------------
CREATE OR REPLACE FUNCTION insert_update_tb_tarefas() RETURNS trigger AS $$
BEGIN
  IF NEW.id_tarefa >= 10000 AND EXISTS (SELECT 1 FROM tb_tarefas WHERE id_tarefa = NEW.id_tarefa) THEN
    UPDATE tb_tarefas SET descricao = NEW.descricao WHERE id_tarefa = NEW.id_tarefa AND descricao IS DISTINCT FROM NEW.descricao;
    RETURN NULL;
  END IF;
  RETURN NEW;
END;
$$ LANGUAGE plpgsql;
DROP TRIGGER IF EXISTS insert_update_tb_tarefas ON tb_tarefas;
CREATE TRIGGER insert_update_tb_tarefas BEFORE INSERT ON tb_tarefas
  FOR EACH ROW EXECUTE FUNCTION insert_update_tb_tarefas();
-- ------------------------------------------------------------------------
CREATE OR REPLACE FUNCTION insert_update_tb_tipos_interligacao() RETURNS trigger AS $$
BEGIN
  IF NEW.tipo_interligacao >= 10000 AND EXISTS (SELECT 1 FROM tb_tipos_interligacao WHERE tipo_interligacao = NEW.tipo_interligacao) THEN
    UPDATE tb_tipos_interligacao SET descricao = NEW.descricao, id_sistema = NEW.id_sistema WHERE tipo_interligacao = NEW.tipo_interligacao AND (descricao, id_sistema) IS DISTINCT FROM (NEW.descricao, NEW.id_sistema);
    RETURN NULL;
  END IF;
  RETURN NEW;
END;
$$ LANGUAGE plpgsql;
DROP TRIGGER IF EXISTS insert_update_tb_tipos_interligacao ON tb_tipos_interligacao;
CREATE TRIGGER insert_update_tb_tipos_interligacao BEFORE INSERT ON tb_tipos_interligacao
  FOR EACH ROW EXECUTE FUNCTION insert_update_tb_tipos_interligacao();
-- ------------------------------------------------------------------------
CREATE OR REPLACE FUNCTION inserir_tb_mensagens_interligacoes_log() RETURNS trigger AS $$
BEGIN
  INSERT INTO tb_mensagens_interligacoes_log (id, identificador, mensagem, data_hora_insercao)
    VALUES (OLD.id, OLD.identificador, OLD.mensagem, OLD.data_hora_insercao);
  RETURN OLD;
END;
$$ LANGUAGE plpgsql;
DROP TRIGGER IF EXISTS tg_exclusao_tb_mensagens_interligacoes ON tb_mensagens_interligacoes;
CREATE TRIGGER tg_exclusao_tb_mensagens_interligacoes AFTER DELETE ON tb_mensagens_interligacoes
  FOR EACH ROW EXECUTE FUNCTION inserir_tb_mensagens_interligacoes_log();
-- ------------------------------------------------------------------------
-- Column defaults.
ALTER TABLE tb_mensagens_interligacoes_log ALTER COLUMN data_hora_exclusao SET DEFAULT CURRENT_TIMESTAMP;
ALTER TABLE tb_mensagens_interligacoes ALTER COLUMN data_hora_insercao SET DEFAULT CURRENT_TIMESTAMP;
-- New rows of these flags start as the programs expect when they leave them out.
ALTER TABLE tb_configuracoes ALTER COLUMN notificar SET DEFAULT TRUE;
ALTER TABLE tb_sincronizacao ALTER COLUMN sincronizacaoinicial SET DEFAULT FALSE;
-- ------------------------------------------------------------------------
-- System rows.
INSERT INTO tb_grupos (id_grupo, descricao) VALUES (10001, 'Administradores.');
INSERT INTO tb_grupos (id_grupo, descricao) VALUES (10002, 'Geral.');
INSERT INTO tb_permissoes (id_permissao, descricao) VALUES (10001, 'Permissão total.');
INSERT INTO tb_permissoes (id_permissao, descricao) VALUES (10002, 'Permissão visualizar todos os Sistemas.');
INSERT INTO tb_sistemas (id_sistema, sigla, nome, visivel) VALUES (10001, 'atqw', 'ATQW-Correção/Depreciação', TRUE);
INSERT INTO tb_sistemas (id_sistema, sigla, nome, visivel) VALUES (10002, 'dpqw', 'DPQW-Folha de Pagamento', TRUE);
INSERT INTO tb_sistemas (id_sistema, sigla, nome, visivel) VALUES (10003, 'efqw', 'EFQW-Escrita Fiscal', TRUE);
INSERT INTO tb_sistemas (id_sistema, sigla, nome, visivel) VALUES (10004, 'scqw', 'SCQW-Contabilidade', TRUE);
INSERT INTO tb_sistemas (id_sistema, sigla, nome, visivel) VALUES (10005, 'geqw', 'GEQW-Gerenciador de Escritórios', TRUE);
INSERT INTO tb_sistemas (id_sistema, sigla, nome, visivel) VALUES (10006, 'esqw', 'ESQW-Editor de Arquivos da EFD', FALSE);
INSERT INTO tb_sistemas (id_sistema, sigla, nome, visivel) VALUES (10007, 'vorn', 'VORN-Robô', TRUE);
INSERT INTO tb_sistemas (id_sistema, sigla, nome, visivel) VALUES (10008, 'bkp', 'Backup', FALSE);
INSERT INTO tb_sistemas (id_sistema, sigla, nome, visivel) VALUES (10009, 'atu', 'Atualização', FALSE);
INSERT INTO tb_sistemas (id_sistema, sigla, nome, visivel) VALUES (10010, 'int', 'Interligação', FALSE);
INSERT INTO tb_sistemas (id_sistema, sigla, nome, visivel) VALUES (10011, 'vncliente', 'VORN-Cliente', FALSE);
INSERT INTO tb_sistemas (id_sistema, sigla, nome, visivel) VALUES (10012, 'miqw', 'MIQW-Módulo Importador', TRUE);
INSERT INTO tb_sistemas (id_sistema, sigla, nome, visivel) VALUES (11000, 'outro', 'Outro - Sistema não identificado', FALSE);
INSERT INTO tb_atributos (id_atributo, descricao) VALUES (10001, 'Permitir Tudo.');
INSERT INTO tb_atributos (id_atributo, descricao) VALUES (10002, 'Receber Mensagens.');
INSERT INTO tb_atributos (id_atributo, descricao) VALUES (10003, 'Visualizar Log.');
INSERT INTO tb_tipo_mensagens (tipo_mensagem, descricao, visivel) VALUES (10001, 'Interrupção', TRUE);
INSERT INTO tb_tipo_mensagens (tipo_mensagem, descricao, visivel) VALUES (10002, 'Erro', TRUE);
INSERT INTO tb_tipo_mensagens (tipo_mensagem, descricao, visivel) VALUES (10003, 'Sucesso', TRUE);
INSERT INTO tb_tipo_mensagens (tipo_mensagem, descricao, visivel) VALUES (10004, 'Informação', TRUE);
INSERT INTO tb_tipo_mensagens (tipo_mensagem, descricao, visivel) VALUES (10005, 'Atualização', TRUE);
INSERT INTO tb_tipo_mensagens (tipo_mensagem, descricao, visivel) VALUES (10006, 'Pergunta', FALSE);
INSERT INTO tb_tipo_mensagens (tipo_mensagem, descricao, visivel) VALUES (10007, 'Erro no Certificado', TRUE);
INSERT INTO tb_operacoes (id_operacao, descricao) VALUES (10001, 'Entrada');
INSERT INTO tb_operacoes (id_operacao, descricao) VALUES (10002, 'Saídas');
INSERT INTO tb_operacoes (id_operacao, descricao) VALUES (10003, 'Inventário');
INSERT INTO tb_operacoes (id_operacao, descricao) VALUES (10004, 'Cartão de Crédito');
INSERT INTO tb_operacoes (id_operacao, descricao) VALUES (10005, 'Mov. Diária Combustível');
INSERT INTO tb_operacoes (id_operacao, descricao) VALUES (10006, 'Bombas');
INSERT INTO tb_operacoes (id_operacao, descricao) VALUES (10007, 'Outras');
INSERT INTO tb_configuracoes (id_configuracao) VALUES (10001);
INSERT INTO tb_permissoes_sistemas (id_sistema, id_permissao, id_atributo) VALUES (10001, 10001, 10001);
INSERT INTO tb_permissoes_sistemas (id_sistema, id_permissao, id_atributo) VALUES (10002, 10001, 10001);
INSERT INTO tb_permissoes_sistemas (id_sistema, id_permissao, id_atributo) VALUES (10003, 10001, 10001);
INSERT INTO tb_permissoes_sistemas (id_sistema, id_permissao, id_atributo) VALUES (10004, 10001, 10001);
INSERT INTO tb_permissoes_sistemas (id_sistema, id_permissao, id_atributo) VALUES (10005, 10001, 10001);
INSERT INTO tb_permissoes_sistemas (id_sistema, id_permissao, id_atributo) VALUES (10006, 10001, 10001);
INSERT INTO tb_permissoes_sistemas (id_sistema, id_permissao, id_atributo) VALUES (10007, 10001, 10001);
INSERT INTO tb_permissoes_sistemas (id_sistema, id_permissao, id_atributo) VALUES (10007, 10001, 10003);
INSERT INTO tb_permissoes_sistemas (id_sistema, id_permissao, id_atributo) VALUES (10008, 10001, 10001);
INSERT INTO tb_permissoes_sistemas (id_sistema, id_permissao, id_atributo) VALUES (11000, 10001, 10001);
INSERT INTO tb_permissoes_sistemas (id_sistema, id_permissao, id_atributo) VALUES (10009, 10001, 10001);
INSERT INTO tb_permissoes_sistemas (id_sistema, id_permissao, id_atributo) VALUES (10010, 10001, 10001);
INSERT INTO tb_permissoes_sistemas (id_sistema, id_permissao, id_atributo) VALUES (10001, 10002, 10002);
INSERT INTO tb_permissoes_sistemas (id_sistema, id_permissao, id_atributo) VALUES (10002, 10002, 10002);
INSERT INTO tb_permissoes_sistemas (id_sistema, id_permissao, id_atributo) VALUES (10003, 10002, 10002);
INSERT INTO tb_permissoes_sistemas (id_sistema, id_permissao, id_atributo) VALUES (10004, 10002, 10002);
INSERT INTO tb_permissoes_sistemas (id_sistema, id_permissao, id_atributo) VALUES (10005, 10002, 10002);
INSERT INTO tb_permissoes_sistemas (id_sistema, id_permissao, id_atributo) VALUES (10007, 10002, 10002);
INSERT INTO tb_permissoes_grupos (id_grupo, id_permissao) VALUES (10001, 10001);
INSERT INTO tb_permissoes_grupos (id_grupo, id_permissao) VALUES (10002, 10002);
INSERT INTO tb_tipos_periodicidade (tipo_periodicidade, descricao) VALUES (10001, 'Diariamente');
INSERT INTO tb_tipos_periodicidade (tipo_periodicidade, descricao) VALUES (10002, 'Semanalmente');
INSERT INTO tb_tipos_periodicidade (tipo_periodicidade, descricao) VALUES (10003, 'Mensalmente');
INSERT INTO tb_tipos_periodicidade (tipo_periodicidade, descricao) VALUES (10004, 'Anualmente');
INSERT INTO tb_tipos_periodicidade (tipo_periodicidade, descricao) VALUES (10005, 'Continuamente');
INSERT INTO tb_cadastro_tarefas (id_cad_tarefa, id_sistema, descricao) VALUES (10001, 10003, 'Geração SPED ICMS/IPI');
INSERT INTO tb_cadastro_tarefas (id_cad_tarefa, id_sistema, descricao) VALUES (10002, 10005, 'Automação das Certidões Negativas');
INSERT INTO tb_cadastro_tarefas (id_cad_tarefa, id_sistema, descricao) VALUES (10003, 10003, 'Download de notas SAT-SC');
INSERT INTO tb_cadastro_tarefas (id_cad_tarefa, id_sistema, descricao) VALUES (10004, 10008, 'Cópia de segurança - Backup');
INSERT INTO tb_cadastro_tarefas (id_cad_tarefa, id_sistema, descricao) VALUES (10005, 10009, 'Atualização de Sistemas');
INSERT INTO tb_cadastro_tarefas (id_cad_tarefa, id_sistema, descricao) VALUES (10006, 10010, 'Interligação de Sistemas');
INSERT INTO tb_cadastro_tarefas (id_cad_tarefa, id_sistema, descricao) VALUES (10007, 10002, 'Comunicação eSocial');
INSERT INTO tb_cadastro_tarefas (id_cad_tarefa, id_sistema, descricao) VALUES (10008, 10003, 'Comunicação Reinf');
INSERT INTO tb_cadastro_tarefas (id_cad_tarefa, id_sistema, descricao) VALUES (10009, 10003, 'Distribuição SAT-SC - NF-e');
INSERT INTO tb_cadastro_tarefas (id_cad_tarefa, id_sistema, descricao) VALUES (10010, 11000, 'Tarefa Externa');
INSERT INTO tb_cadastro_tarefas (id_cad_tarefa, id_sistema, descricao) VALUES (10012, 11000, 'Comunicação com Coletor');
INSERT INTO tb_cadastro_tarefas (id_cad_tarefa, id_sistema, descricao) VALUES (10013, 11000, 'Sincronização dos Cadastros - Sistemas QW');
INSERT INTO tb_cadastro_tarefas (id_cad_tarefa, id_sistema, descricao) VALUES (10014, 11000, 'Download comprovante de arrecadação');
INSERT INTO tb_cadastro_tarefas (id_cad_tarefa, id_sistema, descricao) VALUES (10015, 10003, 'Interligação NF-e');
INSERT INTO tb_cadastro_tarefas (id_cad_tarefa, id_sistema, descricao) VALUES (10017, 10003, 'Download NF-e Cofre');
INSERT INTO tb_cadastro_tarefas (id_cad_tarefa, id_sistema, descricao) VALUES (10018, 11000, 'Preservação dos Logs LGPD');
INSERT INTO tb_cadastro_tarefas (id_cad_tarefa, id_sistema, descricao) VALUES (10020, 10003, 'Interligação NFS-e');
INSERT INTO tb_cadastro_tarefas (id_cad_tarefa, id_sistema, descricao) VALUES (10021, 10003, 'Distribuição SAT-SC - CT-e');
INSERT INTO tb_cadastro_tarefas (id_cad_tarefa, id_sistema, descricao) VALUES (10022, 10002, 'Download Guia FGTS Mensal');
INSERT INTO tb_cadastro_tarefas (id_cad_tarefa, id_sistema, descricao) VALUES (10023, 10003, 'Interligação CT-e');
INSERT INTO tb_cadastro_tarefas (id_cad_tarefa, id_sistema, descricao) VALUES (10024, 10002, 'Download Guias DCTFWeb - SERPRO');
INSERT INTO tb_cadastro_tarefas (id_cad_tarefa, id_sistema, descricao) VALUES (10025, 10002, 'Download XMLs Esocial');
INSERT INTO tb_cadastro_tarefas (id_cad_tarefa, id_sistema, descricao) VALUES (10026, 10002, 'Download EConsignado');
INSERT INTO tb_cadastro_tarefas (id_cad_tarefa, id_sistema, descricao) VALUES (10027, 10003, 'Interligação NFCom');
INSERT INTO tb_cadastro_tarefas (id_cad_tarefa, id_sistema, descricao) VALUES (10028, 10003, 'Distribuição SAT-SC - NFC-e');
INSERT INTO tb_cadastro_tarefas (id_cad_tarefa, id_sistema, descricao) VALUES (10029, 10003, 'Download NFS-e - Portal Nacional');
INSERT INTO tb_cadastro_tarefas (id_cad_tarefa, id_sistema, descricao) VALUES (10030, 10003, 'Distribuição SAT-SC - NFCom');
INSERT INTO tb_cadastro_tarefas (id_cad_tarefa, id_sistema, descricao) VALUES (10031, 10003, 'Download Distribuição Nacional - DF-e');
INSERT INTO tb_tipos_interligacao (tipo_interligacao, descricao, id_sistema) VALUES (10001, 'ATQW - Interligação Contábil', 10001);
INSERT INTO tb_tipos_interligacao (tipo_interligacao, descricao, id_sistema) VALUES (10002, 'ATQW - Interligação Deduções Pis/Cofins', 10001);
INSERT INTO tb_tipos_interligacao (tipo_interligacao, descricao, id_sistema) VALUES (10003, 'EFQW - Interligação Contábil', 10003);
INSERT INTO tb_tipos_interligacao (tipo_interligacao, descricao, id_sistema) VALUES (10004, 'DPQW - Interligação Contábil', 10002);
INSERT INTO tb_tipos_interligacao (tipo_interligacao, descricao, id_sistema) VALUES (10005, 'GEQW - Interligação Contábil', 10005);
INSERT INTO tb_tipos_interligacao (tipo_interligacao, descricao, id_sistema) VALUES (10006, 'GEQW - Interligação Fiscal', 10005);
INSERT INTO tb_status_execucao (id_status, descricao) VALUES (10001, 'Não Iniciada');
INSERT INTO tb_status_execucao (id_status, descricao) VALUES (10002, 'Em Execução');
INSERT INTO tb_status_execucao (id_status, descricao) VALUES (10003, 'Cancelada');
INSERT INTO tb_status_execucao (id_status, descricao) VALUES (10004, 'Finalizada com Sucesso');
INSERT INTO tb_status_execucao (id_status, descricao) VALUES (10005, 'Finalizada com Erro(s)');
INSERT INTO tb_tipo_log (tipo_log, descricao) VALUES (10001, 'Erro');
INSERT INTO tb_tipo_log (tipo_log, descricao) VALUES (10002, 'Aviso');
INSERT INTO tb_tipo_log (tipo_log, descricao) VALUES (10003, 'Início Tarefa');
INSERT INTO tb_tipo_log (tipo_log, descricao) VALUES (10004, 'Fim Tarefa');
INSERT INTO tb_tipo_log (tipo_log, descricao) VALUES (10005, 'Evolução');
INSERT INTO tb_tipo_log (tipo_log, descricao) VALUES (10006, 'Início Agendamento');
INSERT INTO tb_tipo_log (tipo_log, descricao) VALUES (10007, 'Fim Agendamento');
INSERT INTO tb_tipo_log (tipo_log, descricao) VALUES (10999, 'Debug');
INSERT INTO tb_tipos_agendamento (tipo_agendamento, descricao) VALUES (10001, 'Normal');
INSERT INTO tb_tipos_agendamento (tipo_agendamento, descricao) VALUES (10002, 'Interno');
INSERT INTO tb_tipos_agendamento (tipo_agendamento, descricao) VALUES (10003, 'SAT-SC');
INSERT INTO tb_tipos_agendamento (tipo_agendamento, descricao) VALUES (10004, 'Continuo');
INSERT INTO tb_tarefas (id_tarefa, descricao, id_cad_tarefa) VALUES (10001, 'Verificar atualizações dos sistemas QW', 10005);
INSERT INTO tb_tarefas (id_tarefa, descricao, id_cad_tarefa) VALUES (10003, 'Preservação dos Logs LGPD', 10018);
INSERT INTO tb_tarefas (id_tarefa, descricao, id_cad_tarefa) VALUES (10004, 'Verificação Download EConsignado', 10026);
-- ------------------------------------------------------------------------
UPDATE tb_log SET json_requisicao = '' WHERE json_requisicao IS DISTINCT FROM '';
-- ------------------------------------------------------------------------
INSERT INTO tb_versao_db (versao) VALUES ('2.29');
