// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The folders the configuration names for the service to write in (the readings log and its
// line folders, the broker buffer's files), tried before anything starts: a service that
// cannot keep its durable record must not run on as if it did.

#include "config.h"

#include <optional>

namespace service {

enum class FolderCheck {
    Look, // a check of the configuration changes nothing: what is missing must be makeable
    Make, // the start makes what is missing
};

// The first folder that cannot be made or written, named with its key and why.
std::optional<ConfigError> checkFolders(const Config &config, FolderCheck check);

} // namespace service
