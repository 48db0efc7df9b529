#pragma once
// zolv assign MODEL.json NEW.csv: the new cases, prepared as the model's data
// was, each assigned to the nearest group mean of every solution of the model
// (or of the one --k names).
#include "cli/session/options.h"

// Writes memberships.csv into --out DIR, or to standard output without it.
// Raises CInputError for a bad model, bad data or a --k the model lacks.
void RunAssign(const COptions& options);
