/*
 * Fills a server class with small lambdas whose answers follow from their arguments alone, so a
 * test can predict each result. The registrations form one chain: each call yields the class
 * again, and the last one is what the caller receives to add more methods. Only login and quemSou
 * share state, through the session's user, so login has to come first.
 */
#include "platform/datasnap/testing/SampleMethods.h"

#include <nlohmann/json.hpp>

#include "platform/base/Exception.h"
#include "platform/datasnap/Session.h"

namespace plat::datasnap::test {

ServerClass& addSampleMethods(ServerClass& c) {
  using Json = nlohmann::ordered_json;
  using P = ParamType;
  // soma widens its first operand to 64 bits before adding, so 2147483647 and 1 give 2147483648
  // rather than overflowing.
  return c.function("eco", {{"texto", P::Text}}, [](Call& call) { return Json(call.text(0)); })
      .function("soma", {{"a", P::Integer}, {"b", P::Integer}},
                [](Call& call) { return Json(int64_t(call.integer(0)) + call.integer(1)); })
      .function("inverte", {{"valor", P::Boolean}}, [](Call& call) { return Json(!call.boolean(0)); })
      .function("objeto", {{"obj", P::JsonObject}}, [](Call& call) { return call.json(0); })
      .function("lista", {{"itens", P::JsonArray}}, [](Call& call) { return Json(call.json(0).size()); })
      .function("misto", {{"id", P::Integer}, {"data", P::Text}, {"obj", P::JsonObject}},
                [](Call& call) {
                  // ordered_json keeps insertion order, so the answer lists id, data, obj.
                  Json j = Json::object();
                  j["id"] = call.integer(0);
                  j["data"] = call.text(1);
                  j["obj"] = call.json(2);
                  return j;
                })
      .function("nulo", {{"texto", P::Text}}, [](Call& call) { return Json(call.isNull(0)); })
      .function("acceptGravar", {}, [](Call&) { return Json("acceptGravar"); })
      .function("cancelGravar", {}, [](Call&) { return Json("cancelGravar"); })
      .function("Gravar", {}, [](Call&) { return Json("Gravar"); })
      .procedure("nada", {}, [](Call&) {})
      .function("falha", {}, [](Call&) -> Json { throw plat::Exception("Falhou de propósito."); })
      .function("acentos", {}, [](Call&) { return Json("Ação € 😀"); })
      .function("login", {{"usuario", P::Text}},
                [](Call& call) {
                  // The id is 42 whatever the name, so endUser(42) ends the sessions of all these
                  // logins.
                  call.session().setUser({42, call.text(0)});
                  return Json(true);
                })
      .function("quemSou", {}, [](Call& call) {
        auto user = call.session().user();
        return user ? Json(user->login) : Json(nullptr);
      });
}

}  // namespace plat::datasnap::test
