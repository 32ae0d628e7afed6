/*
 * Keeps the server's classes and their methods, and gives a running method typed access to its
 * arguments. Classes are added or extended before the registry is sealed; afterwards both calls
 * throw. Method names are found without regard to ASCII case, class names only as written.
 * Declaration mistakes and reads of the wrong type raise exceptions that name the method or class.
 */
#include "platform/datasnap/Registry.h"

#include <nlohmann/json.hpp>

#include "platform/base/Exception.h"
#include "platform/datasnap/RestPath.h"
#include "platform/datasnap/Session.h"

namespace plat::datasnap {

ServerClass& ServerClass::function(std::string name, std::vector<Param> params, FunctionBody body) {
  auto method = std::make_unique<Method>();
  method->name = std::move(name);
  method->params = std::move(params);
  method->function = std::move(body);
  return add(std::move(method));
}

ServerClass& ServerClass::procedure(std::string name, std::vector<Param> params, ProcedureBody body) {
  auto method = std::make_unique<Method>();
  method->name = std::move(name);
  method->params = std::move(params);
  // The flag tells the two kinds apart: here body is filled and function stays empty.
  method->procedure = true;
  method->body = std::move(body);
  return add(std::move(method));
}

ServerClass& ServerClass::add(std::unique_ptr<Method> method) {
  auto key = asciiLower(method->name);
  if (byLowerName_.count(key)) {
    throw plat::Exception("Método \"" + method->name + "\" declarado duas vezes na classe \"" + name_ + "\".");
  }
  // The map borrows the pointer and methods_ owns the object, so the pointer must be taken before
  // the move. Growing the vector moves the owners, not the methods.
  byLowerName_.emplace(std::move(key), method.get());
  methods_.push_back(std::move(method));
  return *this;
}

const Method* ServerClass::find(std::string_view name) const {
  auto it = byLowerName_.find(asciiLower(name));
  return it == byLowerName_.end() ? nullptr : it->second;
}

void Registry::refuseWhenSealed(std::string_view name) const {
  if (sealed_)
    throw plat::Exception("Classe \"" + std::string(name) +
                          "\" registrada depois do início do servidor: os métodos não podem mais mudar.");
}

ServerClass& Registry::addClass(std::string name) {
  refuseWhenSealed(name);
  if (findClass(name)) throw plat::Exception("Classe \"" + name + "\" registrada duas vezes.");
  classes_.push_back(std::make_unique<ServerClass>(std::move(name)));
  // The reference stays good as more classes are added, since each one has its own allocation.
  return *classes_.back();
}

ServerClass& Registry::extendClass(std::string_view name) {
  refuseWhenSealed(name);
  for (const auto& c : classes_) {
    if (c->name() == name) return *c;
  }
  throw plat::Exception("Classe \"" + std::string(name) + "\" não registrada.");
}

const ServerClass* Registry::findClass(std::string_view name) const {
  for (const auto& c : classes_) {
    if (c->name() == name) return c.get();
  }
  return nullptr;
}

const nlohmann::ordered_json& Call::arg(std::size_t index, ParamType type) const {
  // The index must exist both among the values received and among the declared parameters.
  // Messages count from one, so index 0 is reported as 1.
  if (index >= args_.size() || index >= method_.params.size()) {
    throw plat::Exception("Parâmetro " + std::to_string(index + 1) + " inexistente no método \"" + method_.name +
                          "\".");
  }
  if (method_.params[index].type != type) {
    throw plat::Exception("Parâmetro \"" + method_.params[index].name + "\" do método \"" + method_.name +
                          "\" lido com tipo diferente do declarado.");
  }
  return args_[index];
}

// A missing argument counts as null here, while the typed readers throw for it.
bool Call::isNull(std::size_t index) const { return index < args_.size() ? args_[index].is_null() : true; }

int32_t Call::integer(std::size_t index) const {
  const auto& v = arg(index, ParamType::Integer);
  // Null reads as 0; a method that must tell the two apart asks isNull first.
  return v.is_null() ? 0 : v.get<int32_t>();
}

bool Call::boolean(std::size_t index) const {
  const auto& v = arg(index, ParamType::Boolean);
  return v.is_null() ? false : v.get<bool>();
}

const std::string& Call::text(std::size_t index) const {
  // The result is a reference, so the text that stands for null has to outlive the call.
  static const std::string empty;
  const auto& v = arg(index, ParamType::Text);
  return v.is_null() ? empty : v.get_ref<const std::string&>();
}

const nlohmann::ordered_json& Call::json(std::size_t index) const {
  if (index < method_.params.size() && method_.params[index].type == ParamType::JsonArray) {
    return arg(index, ParamType::JsonArray);
  }
  // Any type other than an array ends here, so a parameter that is not JSON gets the type error
  // from arg.
  return arg(index, ParamType::JsonObject);
}

void Call::endSessionsOfUser(int64_t userId, bool sparingThisOne) const {
  // Without a session list there is nothing to end, and the call does nothing.
  if (sessions_) sessions_->endUser(userId, sparingThisOne ? &session_ : nullptr);
}

}  // namespace plat::datasnap
