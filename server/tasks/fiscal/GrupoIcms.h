#pragma once
// The ICMS group of an NF-e item: the first of the regular-regime groups
// (ICMS00 ... ICMS90) below the item. An item without one (a Simples Nacional
// issuer's ICMSSN groups, for instance) has no group: a null node, below
// which every value reads empty.
namespace plat::xml {
class Node;
}

plat::xml::Node grupoIcms(const plat::xml::Node& item);
