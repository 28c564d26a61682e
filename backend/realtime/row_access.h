// Who may receive which row change, decided on the server whatever filter a
// client asked for. The modules that own the tables declare their rules at
// start-up (an owner column, or administrators only); a change no rule
// names reaches nobody.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "backend/auth/verified_user.h"
#include "backend/realtime/change_bus.h"

namespace calvora::realtime {

inline constexpr const char* kPublicSchema = "public";

// Who could receive a change at all: the one owner's sessions, or the
// administrators'; lets the feed skip every other session.
struct Audience {
  std::optional<std::string> owner;  // a user id
  bool administrators = false;
};

class RowPolicy {
 public:
  // `type` changes of the table reach the user whose id stands in owner_column.
  void owners_receive(std::string table, std::string type, std::string owner_column);
  // `type` changes of the table reach the administrators.
  void administrators_receive(std::string table, std::string type);

  Audience audience_of(const RowChange& change) const;
  bool may_receive(const auth::VerifiedUser& user, const RowChange& change) const;

 private:
  struct Rule {
    std::string table;
    std::string type;
    std::optional<std::string> owner_column;  // none: administrators
  };
  std::vector<Rule> rules_;  // a handful; read by every delivery, written only at start-up
};

}  // namespace calvora::realtime
