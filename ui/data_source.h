// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The data source both windows look at the mail list table through.
namespace verdalix::store {
class MailTable;
}

namespace verdalix::ui {

struct DataSource {
    store::MailTable* dataSet = nullptr;
};

}  // namespace verdalix::ui
