// Posts and deletes with each of their reads and writes failing in turn, as
// a full disk or a failing device would make them: the failure is reported,
// the records stored before are all still there, whole, in the data file and
// in every index alike, and the table opens again.
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "platform/files/IoFaults.h"
#include "qwvcl/recordengine/tests/CursorTestSupport.h"
#include "qwvcl/recordengine/tests/EdicaoTabela.h"

using cursorteste::erroDe;
using cursorteste::lerBytes;
using plat::io::Op;

namespace {

struct Cliente {
  std::string nome;
  int numero = 0;
  std::string obs;
  auto operator<=>(const Cliente&) const = default;
};
using Clientes = std::set<Cliente>;

enum class Operacao { Inclusao, Edicao, Exclusao };

const Clientes kAntes = {{"ANA", 1, "nota de ana"}, {"BIA", 2, "nota de bia"}, {"CAIO", 3, ""}};

Clientes depoisDe(Operacao op) {
  Clientes c = kAntes;
  switch (op) {
    case Operacao::Inclusao: c.insert({"DAVI", 4, "nota de davi"}); break;
    case Operacao::Edicao:
      c.erase({"BIA", 2, "nota de bia"});
      c.insert({"BRUNA", 20, "nota nova de bruna"});
      break;
    case Operacao::Exclusao: c.erase({"BIA", 2, "nota de bia"}); break;
  }
  return c;
}

const char* nomeDe(Operacao op) {
  switch (op) {
    case Operacao::Inclusao: return "inclusao";
    case Operacao::Edicao: return "edicao";
    case Operacao::Exclusao: return "exclusao";
  }
  return "";
}

class FalhasGravacao : public cursorteste::CursorTeste {
 protected:
  // A folder of its own with the three records of kAntes stored.
  void novoCaso() {
    pasta = dir / ("caso" + std::to_string(++casos));
    std::filesystem::create_directories(pasta);
    vg.DiretorioSecundario = pasta + "/";
    QWTable t("TBCliente");
    edicaoteste::montarCliente(t);
    QWDataSource d("DSCliente");
    d.SetTabela(&t);
    d.Open(false);
    for (const Cliente& c : kAntes) {
      d.Insert();
      d.SV("Nome", c.nome);
      d.SV("Numero", c.numero);
      if (!c.obs.empty()) d.SV("Obs", c.obs);
      d.Post();
    }
    d.Close();
  }

  // Runs the operation on a data source of its own; `falha` is set around the
  // post or delete alone. The error text, empty when it succeeded.
  std::string executar(Operacao op, const std::function<void(const std::function<void()>&)>& falha) {
    QWTable t("TBCliente");
    edicaoteste::montarCliente(t);
    QWDataSource d("DSCliente");
    d.SetTabela(&t);
    d.SetIndiceNome("Nome");
    d.Open(false);
    if (op != Operacao::Inclusao && !d.BuscaKeyBD("Nome", "BIA", true, false)) return "BIA ausente";
    switch (op) {
      case Operacao::Inclusao:
        d.Insert();
        d.SV("Nome", "DAVI");
        d.SV("Numero", 4);
        d.SV("Obs", "nota de davi");
        break;
      case Operacao::Edicao:
        d.Edit();
        d.SV("Nome", "BRUNA");
        d.SV("Numero", 20);
        d.SV("Obs", "nota nova de bruna");
        break;
      case Operacao::Exclusao: break;
    }
    std::string erro;
    falha([&] {
      erro = erroDe([&] {
        if (op == Operacao::Exclusao) {
          if (!d.Delete(false)) throw std::runtime_error("Delete recusado");
        } else {
          d.Post();
        }
      });
    });
    if (d.estado() == qwInsert || d.estado() == qwEdit) d.Cancel();
    d.Close();
    return erro;
  }

  // What a program opening the table now finds, after checking that the
  // data file, both indexes and the key searches agree on it.
  Clientes conferir() {
    EXPECT_EQ(lerBytes(pasta + "/CLIENTE.QD").size() % 40, 0u);
    QWTable t("TBCliente");
    edicaoteste::montarCliente(t);
    QWDataSource d("DSCliente");
    d.SetTabela(&t);
    std::map<std::string, Clientes> porIndice;
    for (const std::string indice : {"Nome", "Numero"}) {
      d.SetIndiceNome(indice);
      const std::string erro = erroDe([&] { d.Open(false); });
      EXPECT_EQ(erro, "") << indice;
      if (!erro.empty()) return {};
      std::vector<std::string> chaves;
      Clientes& lidos = porIndice[indice];
      for (d.First(); !d.Eof(); d.Next()) {
        lidos.insert({d.GT("Nome"), static_cast<int>(d.GV("Numero").inteiro()), d.GV("Obs").texto()});
        chaves.push_back(indice == "Nome" ? d.GT("Nome") : std::to_string(1000 + d.GV("Numero").inteiro()));
      }
      EXPECT_TRUE(std::is_sorted(chaves.begin(), chaves.end())) << indice;
      EXPECT_EQ(chaves.size(), lidos.size()) << indice;
      EXPECT_EQ(d.CountReg(), static_cast<int>(lidos.size())) << indice;
      d.Close();
    }
    EXPECT_EQ(porIndice["Nome"], porIndice["Numero"]) << "the two indexes list other records";
    d.SetIndiceNome("Nome");
    d.Open(true);
    for (const Cliente& c : porIndice["Nome"]) {
      EXPECT_TRUE(d.BuscaKeyBD("Nome", c.nome, true, false)) << c.nome;
      EXPECT_EQ(d.GV("Numero").inteiro(), c.numero) << c.nome;
      EXPECT_TRUE(d.BuscaKeyBD("Numero", std::to_string(c.numero), true, false)) << c.numero;
      EXPECT_EQ(d.GT("Nome"), c.nome) << c.numero;
    }
    d.Close();
    return porIndice["Nome"];
  }

  std::string pasta;
  int casos = 0;
};

const auto semFalha = [](const std::function<void()>& f) { f(); };

// Each read, write and sync of an insert, an edit that changes both keys and
// a memo, and a delete fails in turn (the engine syncs nothing: the desktop
// programs' files have no journal to order against). A post or delete that
// reports a failure takes back what it wrote before it (the memo entries,
// the appended record, the indexes, the deleted list's entry), so a retry
// stores the change once; an index it cannot put back is removed and
// rebuilt from the data file at the next open.
TEST_F(FalhasGravacao, EachFailingReadOrWriteIsReportedAndLosesNothingStoredBefore) {
  for (const Operacao op : {Operacao::Inclusao, Operacao::Edicao, Operacao::Exclusao}) {
    SCOPED_TRACE(nomeDe(op));
    novoCaso();
    std::map<Op, uint64_t> chamadas;
    ASSERT_EQ(executar(op,
                       [&](const std::function<void()>& f) {
                         plat::io::CountScope contagem;
                         f();
                         for (Op o : {Op::Read, Op::Write, Op::Sync}) chamadas[o] = contagem.count(o);
                       }),
              "");
    ASSERT_EQ(conferir(), depoisDe(op));
    ASSERT_GE(chamadas[Op::Write], 3u);

    for (const Op o : {Op::Read, Op::Write, Op::Sync}) {
      for (uint64_t n = 1; n <= chamadas[o]; ++n) {
        // One failing call, which a write tried again may get past, and a
        // disk that stays full from that call on.
        for (const auto& [erro, vezes] :
             {std::pair<int, uint64_t>{EIO, 1}, {ENOSPC, 1}, {ENOSPC, plat::io::FaultScope::kFromThenOn}}) {
          SCOPED_TRACE(testing::Message() << (o == Op::Read    ? "read "
                                              : o == Op::Write ? "write "
                                                               : "sync ")
                                          << n << " errno " << erro << " times " << vezes);
          novoCaso();
          bool disparou = false;
          const std::string mensagem = executar(op, [&](const std::function<void()>& f) {
            plat::io::FaultScope falha(o, n, erro, vezes);
            f();
            disparou = falha.fired();
          });
          EXPECT_TRUE(disparou);
          const Clientes achados = conferir();
          if (mensagem.empty()) {
            // A write tried again that went through, or a read that failed
            // once the change was stored (the next access reports it): the
            // change is whole.
            EXPECT_TRUE(vezes != plat::io::FaultScope::kFromThenOn || o == Op::Read)
                << "a lasting failure taken for a success";
            EXPECT_EQ(achados, depoisDe(op));
            continue;
          }
          EXPECT_NE(mensagem.find("Erro"), std::string::npos) << mensagem;
          if (achados == kAntes) {
            // Nothing of the change stayed: done again, it goes through once.
            EXPECT_EQ(executar(op, semFalha), "");
            EXPECT_EQ(conferir(), depoisDe(op));
          } else {
            // A failure reported leaves the table as it was. Only a disk
            // that refuses the very writes that would put back the record
            // an edit or a delete overwrote can leave the change, whole.
            EXPECT_TRUE(vezes == plat::io::FaultScope::kFromThenOn && op != Operacao::Inclusao) << mensagem;
            EXPECT_EQ(achados, depoisDe(op)) << mensagem;
          }
        }
      }
    }
  }
}

// The disk fills between a record and its last index (measured: the record
// and the first index written, the second refused): the insert is reported
// and taken back, and while the disk is still full the table can be read,
// the index it cannot write built in memory. Once there is room the same
// insert goes through and is stored once.
TEST_F(FalhasGravacao, DiskFullBeforeTheLastIndexLeavesTheTableReadableAndARetryStoresTheRecordOnce) {
  novoCaso();
  uint64_t escritas = 0;
  ASSERT_EQ(executar(Operacao::Inclusao,
                     [&](const std::function<void()>& f) {
                       plat::io::CountScope contagem;
                       f();
                       escritas = contagem.count(Op::Write);
                     }),
            "");
  novoCaso();
  const auto dados = lerBytes(pasta + "/CLIENTE.QD");
  const auto memo = lerBytes(pasta + "/CLIENTE.QM");
  std::optional<plat::io::FaultScope> cheio;
  {
    QWTable t("TBCliente");
    edicaoteste::montarCliente(t);
    QWDataSource d("DSCliente");
    d.SetTabela(&t);
    d.Open(false);
    d.Insert();
    d.SV("Nome", "DAVI");
    d.SV("Numero", 4);
    d.SV("Obs", "nota de davi");
    // The last write of the insert is its second index's.
    cheio.emplace(Op::Write, escritas, ENOSPC, plat::io::FaultScope::kFromThenOn);
    const std::string erro = erroDe([&] { d.Post(); });
    EXPECT_TRUE(cheio->fired());
    EXPECT_NE(erro.find("Erro de Grava\u00e7\u00e3o em Disco"), std::string::npos) << erro;
    EXPECT_NE(erro.find("CLIENTE.Q02"), std::string::npos) << erro;
  }
  EXPECT_EQ(lerBytes(pasta + "/CLIENTE.QD"), dados);
  EXPECT_EQ(lerBytes(pasta + "/CLIENTE.QM"), memo);
  for (const std::string indice : {"Nome", "Numero"}) {
    SCOPED_TRACE(indice);
    QWTable t("TBCliente");
    edicaoteste::montarCliente(t);
    QWDataSource d("DSCliente");
    d.SetTabela(&t);
    d.SetIndiceNome(indice);
    ASSERT_EQ(erroDe([&] { d.Open(true); }), "");
    std::vector<std::string> nomes;
    for (d.First(); !d.Eof(); d.Next()) nomes.push_back(d.GT("Nome"));
    EXPECT_EQ(nomes, (std::vector<std::string>{"ANA", "BIA", "CAIO"}));
    EXPECT_TRUE(d.BuscaKeyBD("Numero", "2", true, false));
    EXPECT_EQ(d.GT("Nome"), "BIA");
    EXPECT_FALSE(d.BuscaKeyBD("Nome", "DAVI", true, false));
    d.Close();
  }
  cheio.reset();
  EXPECT_EQ(executar(Operacao::Inclusao, semFalha), "");
  EXPECT_EQ(conferir(), depoisDe(Operacao::Inclusao));
  EXPECT_EQ(lerBytes(pasta + "/CLIENTE.QD").size(), 4u * 40);
}

}  // namespace
