/*
 * Keeps commands in a map ordered by name. Lookups and name lists point into the map's own
 * entries, which stay in place as more commands are added.
 */
#include "shell/bridge/command_table.h"

#include <stdexcept>

namespace calvora::bridge {

void CommandTable::add(std::string name, RunsOn runs_on, CommandHandler handler) {
  // Two registrations under one name would make the table depend on order.
  if (commands_.contains(name)) throw std::logic_error("command registered twice: " + name);
  // The key is a copy because the next line moves name into the Command, which would leave nothing
  // for the map to sort by.
  auto key = name;
  commands_.emplace(std::move(key), Command{std::move(name), runs_on, std::move(handler)});
}

const Command* CommandTable::find(std::string_view name) const {
  const auto found = commands_.find(name);
  return found == commands_.end() ? nullptr : &found->second;
}

std::vector<std::string_view> CommandTable::names() const {
  std::vector<std::string_view> names;
  names.reserve(commands_.size());
  for (const auto& [name, command] : commands_) names.emplace_back(name);
  return names;
}

}  // namespace calvora::bridge
