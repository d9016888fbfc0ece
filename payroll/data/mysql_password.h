// Where the password of a MySQL/MariaDB connection comes from.
//
// Owns the one rule: MYSQL_PWD when it is set, else the password of the
// user's option file ~/.my.cnf, in its [client], [client-mariadb] or
// [lnstm] group (the last one read wins, as the client programs read it).
// Never the command line, never the address. Qt's driver of this Debian
// release cannot have the client library read option files, so the file
// is read here, as the client programs read it; a file that anyone may
// write is ignored, as they ignore it.
#pragma once

#include <optional>
#include <string_view>

#include <QString>

namespace payroll::data::detail {

// The password, or none (the server is then asked without one).
std::optional<QString> mysqlPassword();

// The password of an option file's text, from the groups above.
std::optional<QString> passwordInOptionFile(std::string_view text);

}  // namespace payroll::data::detail
