/*
 * Gives each data-access object its query, on a connection from "pg_qw" or on the one its caller
 * passes in.
 */
#include "server/persistence/TDataAccessObject.h"

TDataAccessObject::TDataAccessObject() : query(getNewQueryWithConnectionParameters()) {}

TDataAccessObject::TDataAccessObject(plat::db::Connection& conexao) : query(std::make_unique<TQuery>(conexao)) {}

TDataAccessObject::~TDataAccessObject() = default;

std::unique_ptr<TQuery> getNewQueryWithConnectionParameters() { return std::make_unique<TQuery>("pg_qw"); }
