// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The outputs a configuration asks for, in the order they are given each round.

#include "config.h"
#include "sink.h"

#include <memory>
#include <vector>

namespace service {

std::vector<std::unique_ptr<Sink>> makeSinks(const Config &config);

} // namespace service
