#pragma once
// The property editor of a data source's IndiceNome on a form being
// designed: the index names of its table, offered as a sorted list.
#include <string>
#include <vector>

class QWDataSource;

// What a property editor tells the designer about the values it offers.
enum AtributoPropriedade : unsigned {
  paValueList = 1u << 0,  // a list of values to choose from
  paSortList = 1u << 1,   // shown sorted
};

class QWSerchIndices {
 public:
  // Component: the edited data source (not owned).
  explicit QWSerchIndices(QWDataSource& Component) : ds_(Component) {}

  unsigned GetAttributes() const { return paValueList | paSortList; }
  // The display names of the table's indexes in their order; none without
  // a table.
  std::vector<std::string> GetValues() const;

 private:
  QWDataSource& ds_;
};
