// A fixture for the structure reader tests: an organiser over a small element table in a
// temporary folder, one molecule, and the files a test writes.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "molecule/atoms.h"
#include "molecule/organiser.h"
#include "support/element_tables.h"
#include "support/recording_frontend.h"
#include "support/temp_env.h"

namespace karven::test {

class TReaderFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteElementTable(Env.Root(), CommonElements());
    UseOrganiser(Env.Root());
  }

  // A new organiser over the cryst.dat in `folder`; the molecule is its first.
  void UseOrganiser(const std::string& folder) {
    Molecule = nullptr;
    Organiser = std::make_unique<TOrganiser>(nullptr, folder);
    Molecule = Organiser->NewMolecule();
  }

  // Writes `text` under `name` in the test's folder and returns the path.
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = Env.Root() + name;
    WriteFile(path, text);
    return path;
  }

  std::vector<std::string> Labels() const {
    std::vector<std::string> labels;
    for (const auto& atom : Molecule->Atoms) labels.push_back(atom->Label);
    return labels;
  }

  // The element symbol of every atom, "-" for an atom without one.
  std::vector<std::string> Elements() const {
    std::vector<std::string> symbols;
    for (const auto& atom : Molecule->Atoms)
      symbols.push_back(atom->AtomType != nullptr ? atom->AtomType->Symbol : "-");
    return symbols;
  }

  TTempEnvironment Env;
  TRecordingFrontEnd FrontEnd;  // installed before the organiser can show anything
  std::unique_ptr<TOrganiser> Organiser;
  TMolecule* Molecule = nullptr;
};

}  // namespace karven::test
