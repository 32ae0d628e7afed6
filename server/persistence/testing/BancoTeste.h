#pragma once
// The database of one test: a copy of the migrated template, registered as
// "pg_qw" for the data-access objects, with helpers to run SQL directly. The
// fixture of the database tests of the persistence library and those above it
// (CMake target vorn_persistence_testing).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/db/Pool.h"
#include "platform/db/testing/TestDatabase.h"
#include "server/persistence/TQuery.h"

class BancoTeste : public ::testing::Test {
 protected:
  BancoTeste() { plat::db::define("pg_qw", db_.settings()); }
  ~BancoTeste() override { plat::db::undefine("pg_qw"); }

  // Runs a statement on a connection of its own and answers its rows.
  plat::db::Result sql(const std::string& texto, const plat::db::Params& parametros = {}) {
    TQuery q;
    return q.open(texto, parametros);
  }
  int inteiro(const std::string& texto, const plat::db::Params& parametros = {}) {
    return sql(texto, parametros)[0][0].asInt();
  }
  // The first column of every row.
  std::vector<int> inteiros(const std::string& texto, const plat::db::Params& parametros = {}) {
    std::vector<int> r;
    for (const auto& linha : sql(texto, parametros)) r.push_back(linha[0].asInt());
    return r;
  }
  // The tasks linked to a schedule, in the order of their links.
  std::vector<int> vinculos(int idAgendamento) {
    return inteiros(
        "SELECT id_tarefa FROM tb_tarefas_agendamentos WHERE id_agendamento = $1 ORDER BY id_relacionamento",
        {idAgendamento});
  }
  // The template database carries the internal schedules a new database gets;
  // tests that count schedules start without them.
  void semAgendamentos() {
    sql("DELETE FROM tb_tarefas_agendamentos");
    sql("DELETE FROM tb_agendamentos");
  }

  plat::testdb::TestDatabase db_;
};
