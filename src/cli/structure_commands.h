// karven-cli structure, title, conindex-update and net: the connectivity side from
// the terminal.
#pragma once

#include <string>
#include <vector>

namespace karven {

// structure QUERY.mol: the structures whose net holds the query's connectivity.
int StructureCommand(const std::vector<std::string>& words);
// title TEXT: the structures whose title holds TEXT, upper-cased.
int TitleCommand(const std::vector<std::string>& words);
// conindex-update: the Search dialog's Update on cindex.dat.
int ConIndexUpdateCommand(const std::vector<std::string>& words);
// net FILE: the stored form of FILE's net in hex, then its nodes.
int NetCommand(const std::vector<std::string>& words);

}  // namespace karven
