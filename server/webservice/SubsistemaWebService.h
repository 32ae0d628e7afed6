#pragma once
// The sender's part of the server program: the send-cycle control asks
// whether a company folder is free of the desktop payroll program (and of a
// running sender) before it lets a cycle touch the folder's eSocial log.

#include <memory>
#include <string>

#include "server/core/TSubsistema.h"

// Takes the folder's "ControleEsocial.qd" stamping it, and releases it at
// once stamping it again: true when nobody else held it. The process's
// eSocial pair is shared, so the take and the release run under one mutex
// whatever thread asks (the scheduler and the runs).
bool pastaEsocialLivre(const std::string& pastaEmpresa);

std::unique_ptr<TSubsistema> criarSubsistemaWebService();
