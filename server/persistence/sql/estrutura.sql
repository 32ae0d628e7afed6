-- Reference structure of the server's database: every table, key, unique rule
-- and reference. Only the column types the structure comparison knows are
-- used: BOOLEAN, SMALLINT, INTEGER/SERIAL, BIGINT, TIME, DATE, TIMESTAMP,
-- VARCHAR(n), BYTEA and TEXT. Column defaults and the system rows belong to the
-- migration script (dados.sql), which runs after this one.
--
-- Keys of 10000 and above are system rows; sequences hand users the keys below.

-- Lookup tables -------------------------------------------------------------

CREATE TABLE tb_tipos_periodicidade (
  tipo_periodicidade INTEGER NOT NULL,
  descricao VARCHAR(100),
  CONSTRAINT pk_tb_tipos_periodicidade PRIMARY KEY (tipo_periodicidade)
);

CREATE TABLE tb_tipos_agendamento (
  tipo_agendamento INTEGER NOT NULL,
  descricao VARCHAR(100),
  CONSTRAINT pk_tb_tipos_agendamento PRIMARY KEY (tipo_agendamento)
);

CREATE TABLE tb_status_execucao (
  id_status INTEGER NOT NULL,
  descricao VARCHAR(100),
  CONSTRAINT pk_tb_status_execucao PRIMARY KEY (id_status)
);

CREATE TABLE tb_tipo_log (
  tipo_log INTEGER NOT NULL,
  descricao VARCHAR(100),
  CONSTRAINT pk_tb_tipo_log PRIMARY KEY (tipo_log)
);

CREATE TABLE tb_tipo_mensagens (
  tipo_mensagem INTEGER NOT NULL,
  descricao VARCHAR(100),
  visivel BOOLEAN,
  CONSTRAINT pk_tb_tipo_mensagens PRIMARY KEY (tipo_mensagem)
);

CREATE TABLE tb_operacoes (
  id_operacao INTEGER NOT NULL,
  descricao VARCHAR(100),
  CONSTRAINT pk_tb_operacoes PRIMARY KEY (id_operacao)
);

CREATE TABLE tb_sistemas (
  id_sistema INTEGER NOT NULL,
  sigla VARCHAR(20),
  nome VARCHAR(100),
  visivel BOOLEAN,
  CONSTRAINT pk_tb_sistemas PRIMARY KEY (id_sistema)
);

CREATE TABLE tb_atributos (
  id_atributo INTEGER NOT NULL,
  descricao VARCHAR(100),
  CONSTRAINT pk_tb_atributos PRIMARY KEY (id_atributo)
);

-- Users, groups and permissions ---------------------------------------------

CREATE TABLE tb_grupos (
  id_grupo SERIAL NOT NULL,
  descricao VARCHAR(200),
  CONSTRAINT pk_tb_grupos PRIMARY KEY (id_grupo)
);

CREATE TABLE tb_permissoes (
  id_permissao SERIAL NOT NULL,
  descricao VARCHAR(200),
  CONSTRAINT pk_tb_permissoes PRIMARY KEY (id_permissao)
);

CREATE TABLE tb_configuracoes (
  id_configuracao SERIAL NOT NULL,
  notificar BOOLEAN,
  utilizar_som BOOLEAN,
  arquivo_som VARCHAR(500),
  tempo_verificacao_notificacao INTEGER,
  atualizar_sistemas_qw BOOLEAN,
  CONSTRAINT pk_tb_configuracoes PRIMARY KEY (id_configuracao)
);

-- senha holds a salted hash (pbkdf2_sha256$...), never a password in clear.
CREATE TABLE tb_usuarios (
  id_usuario SERIAL NOT NULL,
  nome VARCHAR(200),
  usuario VARCHAR(100),
  senha VARCHAR(200),
  id_grupo INTEGER,
  id_configuracao INTEGER,
  CONSTRAINT pk_tb_usuarios PRIMARY KEY (id_usuario),
  CONSTRAINT uq_tb_usuarios_usuario UNIQUE (usuario)
);

CREATE TABLE tb_permissoes_grupos (
  id_grupo INTEGER NOT NULL,
  id_permissao INTEGER NOT NULL
);

CREATE TABLE tb_permissoes_sistemas (
  id_sistema INTEGER NOT NULL,
  id_permissao INTEGER NOT NULL,
  id_atributo INTEGER NOT NULL
);

CREATE TABLE tb_tipo_mensagem_sistema_configuracao (
  tipo_mensagem INTEGER NOT NULL,
  id_sistema INTEGER NOT NULL,
  id_configuracao INTEGER NOT NULL
);

-- Schedules, tasks and runs -------------------------------------------------

CREATE TABLE tb_cadastro_tarefas (
  id_cad_tarefa INTEGER NOT NULL,
  id_sistema INTEGER,
  descricao VARCHAR(200),
  CONSTRAINT pk_tb_cadastro_tarefas PRIMARY KEY (id_cad_tarefa)
);

CREATE TABLE tb_agendamentos (
  id_agendamento SERIAL NOT NULL,
  tipo_periodicidade INTEGER,
  hora TIME,
  data DATE,
  descricao VARCHAR(500),
  numero_tentativas INTEGER,
  tipo_agendamento INTEGER,
  CONSTRAINT pk_tb_agendamentos PRIMARY KEY (id_agendamento)
);

CREATE TABLE tb_tarefas (
  id_tarefa SERIAL NOT NULL,
  descricao VARCHAR(500),
  id_cad_tarefa INTEGER,
  base VARCHAR(200),
  campos BYTEA,
  alterada BOOLEAN,
  CONSTRAINT pk_tb_tarefas PRIMARY KEY (id_tarefa)
);

CREATE TABLE tb_tarefas_agendamentos (
  id_relacionamento SERIAL NOT NULL,
  id_tarefa INTEGER,
  id_agendamento INTEGER,
  CONSTRAINT pk_tb_tarefas_agendamentos PRIMARY KEY (id_relacionamento)
);

CREATE TABLE tb_cod_empresas (
  id_tarefa INTEGER NOT NULL,
  cod_empresa INTEGER NOT NULL
);

CREATE TABLE tb_agendamento_execucao (
  id_agendamento_execucao SERIAL NOT NULL,
  id_agendamento INTEGER,
  tipo_periodicidade INTEGER,
  descricao VARCHAR(500),
  data DATE,
  hora TIME,
  numero_tentativas INTEGER,
  tentadas INTEGER,
  tipo_agendamento INTEGER,
  parar_execucao BOOLEAN,
  CONSTRAINT pk_tb_agendamento_execucao PRIMARY KEY (id_agendamento_execucao)
);

CREATE TABLE tb_tarefa_execucao (
  id_tarefa_execucao SERIAL NOT NULL,
  id_tarefa INTEGER,
  descricao VARCHAR(500),
  campos TEXT,
  base VARCHAR(200),
  cod_empresa INTEGER,
  id_agendamento_execucao INTEGER,
  id_status INTEGER,
  id_cad_tarefa INTEGER,
  CONSTRAINT pk_tb_tarefa_execucao PRIMARY KEY (id_tarefa_execucao)
);

CREATE TABLE tb_tarefa_backup (
  id_tarefa_backup SERIAL NOT NULL,
  id_tarefa_execucao INTEGER,
  caminho_arquivo VARCHAR(1000),
  data DATE,
  hora TIME,
  id_sistema INTEGER,
  CONSTRAINT pk_tb_tarefa_backup PRIMARY KEY (id_tarefa_backup)
);

CREATE TABLE tb_empresas_processar_fgts_digital (
  cod_empresa INTEGER,
  grupo VARCHAR(200),
  pode_executar BOOLEAN
);

CREATE TABLE tb_configuracao_tarefas (
  id_configuracao INTEGER NOT NULL,
  caminho_sistemas VARCHAR(1000),
  unidade_sistemas VARCHAR(1000),
  CONSTRAINT pk_tb_configuracao_tarefas PRIMARY KEY (id_configuracao)
);

CREATE TABLE tb_tipos_interligacao (
  tipo_interligacao INTEGER NOT NULL,
  descricao VARCHAR(200),
  id_sistema INTEGER,
  CONSTRAINT pk_tb_tipos_interligacao PRIMARY KEY (tipo_interligacao)
);

-- NSU values of the document distribution run to 15 digits.
CREATE TABLE tb_distribuicao_sc (
  id_distribuicao_sc SERIAL NOT NULL,
  grupo VARCHAR(200),
  codigo_empresa INTEGER,
  cnpj VARCHAR(20),
  tipo_documento VARCHAR(20),
  ultimo_nsu BIGINT,
  ultimo_timestamp TIMESTAMP,
  data_inicio DATE,
  id_tarefa INTEGER,
  CONSTRAINT pk_tb_distribuicao_sc PRIMARY KEY (id_distribuicao_sc)
);

CREATE TABLE tb_download_guia_fgts_mensal (
  grupo VARCHAR(200),
  codigo_empresa INTEGER,
  cnpj_empresa VARCHAR(20),
  cnpj_certificado VARCHAR(20),
  nome_empresa_certificado VARCHAR(500),
  competencia VARCHAR(10),
  tentativas INTEGER
);

-- Messages and logs ---------------------------------------------------------

CREATE TABLE tb_log (
  id_log SERIAL NOT NULL,
  data_hora TIMESTAMP,
  mensagem TEXT,
  tipo_log INTEGER,
  json_requisicao TEXT,
  id_agendamento_execucao INTEGER,
  id_tarefa_execucao INTEGER,
  CONSTRAINT pk_tb_log PRIMARY KEY (id_log)
);

CREATE TABLE tb_mensagens (
  id_mensagem SERIAL NOT NULL,
  id_sistema_origem INTEGER,
  id_sistema_destino INTEGER,
  cpf_cnpj VARCHAR(20),
  data DATE,
  hora TIME,
  tipo_mensagem INTEGER,
  titulo VARCHAR(500),
  mensagem TEXT,
  identificador VARCHAR(500),
  id_operacao INTEGER,
  numero_documento INTEGER,
  linha INTEGER,
  registro VARCHAR(100),
  campo INTEGER,
  lancamento INTEGER,
  nome_empresa VARCHAR(500),
  CONSTRAINT pk_tb_mensagens PRIMARY KEY (id_mensagem)
);

CREATE TABLE tb_mensagens_usuarios (
  id_usuario INTEGER NOT NULL,
  id_mensagem INTEGER NOT NULL,
  visualizada BOOLEAN,
  resumida BOOLEAN,
  notificada BOOLEAN,
  excluida BOOLEAN,
  CONSTRAINT uq_tb_mensagens_usuarios UNIQUE (id_usuario, id_mensagem)
);

CREATE TABLE tb_mensagens_entregas (
  id_usuario INTEGER NOT NULL,
  ultima_mensagem INTEGER NOT NULL,
  sistemas VARCHAR(4000) NOT NULL,
  CONSTRAINT pk_tb_mensagens_entregas PRIMARY KEY (id_usuario)
);

CREATE TABLE tb_mensagens_interligacoes (
  id SERIAL NOT NULL,
  identificador VARCHAR(500),
  mensagem TEXT,
  data_hora_insercao TIMESTAMP,
  CONSTRAINT pk_tb_mensagens_interligacoes PRIMARY KEY (id)
);

CREATE TABLE tb_mensagens_interligacoes_log (
  id INTEGER,
  identificador VARCHAR(500),
  mensagem TEXT,
  data_hora_insercao TIMESTAMP,
  data_hora_exclusao TIMESTAMP
);

-- Updates and versions ------------------------------------------------------

CREATE TABLE tb_atualizacoes (
  id_sistema INTEGER,
  revisao VARCHAR(50),
  versao VARCHAR(50),
  resumo TEXT,
  hash VARCHAR(200),
  caminho_arquivo VARCHAR(1000),
  revenda VARCHAR(50),
  temconversao VARCHAR(50),
  datadownload DATE
);

CREATE TABLE tb_controle_versao (
  id_versao SERIAL NOT NULL,
  versao VARCHAR(50),
  revisao VARCHAR(50),
  data DATE,
  enviado BOOLEAN,
  CONSTRAINT pk_tb_controle_versao PRIMARY KEY (id_versao)
);

CREATE TABLE tb_versao_db (
  versao VARCHAR(50)
);

-- Company registry synchronisation -----------------------------------------

CREATE TABLE tb_sincronizacao (
  cnpj VARCHAR(20),
  sincronizar BOOLEAN,
  baseEFQW VARCHAR(200),
  codigoEmpresaEFQW INTEGER,
  baseDPQW VARCHAR(200),
  codigoEmpresaDPQW INTEGER,
  baseSCQW VARCHAR(200),
  codigoEmpresaSCQW INTEGER,
  baseATQW VARCHAR(200),
  codigoEmpresaATQW INTEGER,
  baseGEQW VARCHAR(200),
  codigoEmpresaGEQW INTEGER,
  sincronizacaoinicial BOOLEAN
);

CREATE TABLE tb_bases_sincronizacao (
  sistema VARCHAR(20),
  base VARCHAR(200),
  sincronizar BOOLEAN
);

CREATE TABLE tb_sincronizacao_opecoes (
  cnpj VARCHAR(20),
  sistema VARCHAR(20),
  base VARCHAR(200),
  codigoempresa INTEGER
);

-- LGPD log preservation -----------------------------------------------------

CREATE TABLE tb_lgpd_grupos (
  id SERIAL NOT NULL,
  grupo VARCHAR(200),
  sistema INTEGER,
  CONSTRAINT pk_tb_lgpd_grupos PRIMARY KEY (id)
);

CREATE TABLE tb_lgpd_usuarios (
  codigousuario INTEGER,
  nomeusuario VARCHAR(200)
);

CREATE TABLE tb_lgpd_logs (
  sistema INTEGER,
  codigousuario INTEGER,
  grupo INTEGER,
  datahora VARCHAR(30),
  operacao INTEGER,
  empresa INTEGER,
  arquivo VARCHAR(50),
  registro INTEGER,
  detalhes TEXT
);

CREATE TABLE tb_lgpd_ultimo_cod_lido (
  sistema INTEGER,
  codigousuario INTEGER,
  grupo INTEGER,
  codigo INTEGER
);

CREATE TABLE tb_lgpd_ultimo_cod_lido_expurgo (
  sistema INTEGER,
  codigousuario INTEGER,
  grupo INTEGER,
  codigo INTEGER
);

-- References: a row that others refer to is deleted after them (the programs
-- delete dependants first). Columns whose rows outlive what they point at
-- (runs of deleted schedules, logs of cleaned runs, messages of any system)
-- carry no reference.

ALTER TABLE tb_usuarios ADD CONSTRAINT fk_tb_usuarios_grupo
  FOREIGN KEY (id_grupo) REFERENCES tb_grupos (id_grupo);
ALTER TABLE tb_usuarios ADD CONSTRAINT fk_tb_usuarios_configuracao
  FOREIGN KEY (id_configuracao) REFERENCES tb_configuracoes (id_configuracao);
ALTER TABLE tb_permissoes_grupos ADD CONSTRAINT fk_tb_permissoes_grupos_grupo
  FOREIGN KEY (id_grupo) REFERENCES tb_grupos (id_grupo);
ALTER TABLE tb_permissoes_grupos ADD CONSTRAINT fk_tb_permissoes_grupos_permissao
  FOREIGN KEY (id_permissao) REFERENCES tb_permissoes (id_permissao);
ALTER TABLE tb_permissoes_sistemas ADD CONSTRAINT fk_tb_permissoes_sistemas_sistema
  FOREIGN KEY (id_sistema) REFERENCES tb_sistemas (id_sistema);
ALTER TABLE tb_permissoes_sistemas ADD CONSTRAINT fk_tb_permissoes_sistemas_permissao
  FOREIGN KEY (id_permissao) REFERENCES tb_permissoes (id_permissao);
ALTER TABLE tb_permissoes_sistemas ADD CONSTRAINT fk_tb_permissoes_sistemas_atributo
  FOREIGN KEY (id_atributo) REFERENCES tb_atributos (id_atributo);
ALTER TABLE tb_tipo_mensagem_sistema_configuracao ADD CONSTRAINT fk_tb_tmsc_configuracao
  FOREIGN KEY (id_configuracao) REFERENCES tb_configuracoes (id_configuracao);
ALTER TABLE tb_tipo_mensagem_sistema_configuracao ADD CONSTRAINT fk_tb_tmsc_sistema
  FOREIGN KEY (id_sistema) REFERENCES tb_sistemas (id_sistema);
ALTER TABLE tb_tipo_mensagem_sistema_configuracao ADD CONSTRAINT fk_tb_tmsc_tipo_mensagem
  FOREIGN KEY (tipo_mensagem) REFERENCES tb_tipo_mensagens (tipo_mensagem);
ALTER TABLE tb_cadastro_tarefas ADD CONSTRAINT fk_tb_cadastro_tarefas_sistema
  FOREIGN KEY (id_sistema) REFERENCES tb_sistemas (id_sistema);
ALTER TABLE tb_agendamentos ADD CONSTRAINT fk_tb_agendamentos_periodicidade
  FOREIGN KEY (tipo_periodicidade) REFERENCES tb_tipos_periodicidade (tipo_periodicidade);
ALTER TABLE tb_agendamentos ADD CONSTRAINT fk_tb_agendamentos_tipo
  FOREIGN KEY (tipo_agendamento) REFERENCES tb_tipos_agendamento (tipo_agendamento);
ALTER TABLE tb_tarefas ADD CONSTRAINT fk_tb_tarefas_cadastro
  FOREIGN KEY (id_cad_tarefa) REFERENCES tb_cadastro_tarefas (id_cad_tarefa);
ALTER TABLE tb_tarefas_agendamentos ADD CONSTRAINT fk_tb_tarefas_agendamentos_tarefa
  FOREIGN KEY (id_tarefa) REFERENCES tb_tarefas (id_tarefa);
ALTER TABLE tb_tarefas_agendamentos ADD CONSTRAINT fk_tb_tarefas_agendamentos_agendamento
  FOREIGN KEY (id_agendamento) REFERENCES tb_agendamentos (id_agendamento);
ALTER TABLE tb_cod_empresas ADD CONSTRAINT fk_tb_cod_empresas_tarefa
  FOREIGN KEY (id_tarefa) REFERENCES tb_tarefas (id_tarefa);
ALTER TABLE tb_tarefa_execucao ADD CONSTRAINT fk_tb_tarefa_execucao_agendamento_execucao
  FOREIGN KEY (id_agendamento_execucao) REFERENCES tb_agendamento_execucao (id_agendamento_execucao);
ALTER TABLE tb_tarefa_execucao ADD CONSTRAINT fk_tb_tarefa_execucao_status
  FOREIGN KEY (id_status) REFERENCES tb_status_execucao (id_status);
ALTER TABLE tb_tarefa_backup ADD CONSTRAINT fk_tb_tarefa_backup_tarefa_execucao
  FOREIGN KEY (id_tarefa_execucao) REFERENCES tb_tarefa_execucao (id_tarefa_execucao);
ALTER TABLE tb_tipos_interligacao ADD CONSTRAINT fk_tb_tipos_interligacao_sistema
  FOREIGN KEY (id_sistema) REFERENCES tb_sistemas (id_sistema);
ALTER TABLE tb_mensagens_usuarios ADD CONSTRAINT fk_tb_mensagens_usuarios_usuario
  FOREIGN KEY (id_usuario) REFERENCES tb_usuarios (id_usuario);
ALTER TABLE tb_mensagens_usuarios ADD CONSTRAINT fk_tb_mensagens_usuarios_mensagem
  FOREIGN KEY (id_mensagem) REFERENCES tb_mensagens (id_mensagem);
ALTER TABLE tb_atualizacoes ADD CONSTRAINT fk_tb_atualizacoes_sistema
  FOREIGN KEY (id_sistema) REFERENCES tb_sistemas (id_sistema);

-- Lookups the programs make often.
CREATE INDEX ix_tb_log_data_hora ON tb_log (data_hora);
CREATE INDEX ix_tb_tarefa_execucao_agendamento_execucao ON tb_tarefa_execucao (id_agendamento_execucao);
CREATE INDEX ix_tb_mensagens_data ON tb_mensagens (data);
CREATE INDEX ix_tb_mensagens_usuarios_mensagem ON tb_mensagens_usuarios (id_mensagem);
