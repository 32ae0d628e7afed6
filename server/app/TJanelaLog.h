#pragma once
// The log grid's interface lives beside the log display thread.
#include "server/core/TJanelaLog.h"
