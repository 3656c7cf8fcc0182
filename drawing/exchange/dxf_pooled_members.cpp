// The late-bound face of cDXFPooled: the program's import and outside clients reach
// it by member name; out arguments are written back into the caller's Variants.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/object.h"
#include "base/variant.h"
#include "drawing/canvas/dispatch_args_p.h"
#include "drawing/exchange/dxf_pooled.h"

namespace mdv::drawing {

namespace {

using base::DispatchMember;
using base::RequiredArg;
using base::Variant;

// The value of a property assignment: the last argument.
Variant& LetValue(dispatch_args::Args a) {
  // Calling back() on an empty span is undefined, so an assignment that arrives without a value
  // becomes the wrong-arguments error first.
  if (a.empty()) throw base::Error(base::kErrWrongArguments);
  return a.back();
}

// An out argument: required, so that a caller who forgot one hears of it.
void Out(dispatch_args::Args a, std::size_t i, Variant value) {
  // RequiredArg yields a reference into the argument list, so this assignment is itself the
  // write-back.
  RequiredArg(a, i) = std::move(value);
}

}  // namespace

// Builds the table in three steps: the plain fields, the four bounds from a loop, then the methods
// and computed properties. A property that can be both read and set has two entries under one
// name, told apart by kGet and kLet.
std::vector<DispatchMember<cDXFPooled>> cDXFPooled::Members() {
  using namespace dispatch_args;
  using P = cDXFPooled;
  std::vector<DispatchMember<P>> m = {
      {"FileName", kGet, [](P& p, Args) { return Variant(p.FileName); }},
      {"FileName", kLet,
       [](P& p, Args a) {
         // The conversion runs before the assignment, so a value that cannot be converted leaves
         // the field as it was. The other field setters work the same way.
         p.FileName = LetValue(a).ToString();
         return Variant();
       }},
      {"Angolo", kGet, [](P& p, Args) { return Variant(p.Angolo); }},
      {"Angolo", kLet,
       [](P& p, Args a) {
         p.Angolo = LetValue(a).ToSingle();
         return Variant();
       }},
      {"DXFCount", kGet, [](P& p, Args) { return Variant(p.DXFCount); }},
      {"DXFCount", kLet,
       [](P& p, Args a) {
         p.DXFCount = LetValue(a).ToLong();
         return Variant();
       }},
  };
  // The four bounds are all double members, so one pair of lambdas serves them through a pointer
  // to member.
  for (const auto& entry : {std::pair{"MaxX", &P::MaxX}, std::pair{"Maxy", &P::Maxy},
                             std::pair{"Minx", &P::Minx}, std::pair{"Miny", &P::Miny}}) {
    // The view refers to a string literal, which lives as long as the program, so the entry may
    // outlast this loop.
    const std::string_view name = entry.first;
    double P::*field = entry.second;
    // The field pointer is captured by value because the loop variable is gone when the lambda
    // runs.
    m.push_back({name, kGet, [field](P& p, Args) { return Variant(p.*field); }});
    m.push_back({name, kLet, [field](P& p, Args a) {
                   p.*field = LetValue(a).ToDouble();
                   return Variant();
                 }});
  }
  const std::vector<DispatchMember<P>> rest = {
      {"GetextEstension", kMethod,
       [](P& p, Args a) {
         // Results are collected in locals and written back after the call, so an error inside it
         // leaves the caller's Variants untouched. Both x values come before both y values.
         double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
         p.GetextEstension(x0, x1, y0, y1);
         Out(a, 0, Variant(x0));
         Out(a, 1, Variant(x1));
         Out(a, 2, Variant(y0));
         Out(a, 3, Variant(y1));
         return Variant();
       }},
      {"Draw", kMethod,
       [](P& p, Args a) {
         // The local shared_ptr keeps the object alive until Draw returns.
         const std::shared_ptr<base::Object> cad = RequiredArg(a, 0).ToObject();
         // An argument that is present but holds no object gets its own error here, before the
         // dereference below.
         if (!cad) throw base::Error(base::kErrObjectNotSet);
         p.Draw(*cad);
         return Variant();
       }},
      {"GetLayerProperties", kMethod,
       [](P& p, Args a) {
         std::string name;
         std::int32_t col = 0;
         bool visible = false;
         // Argument 0 goes in and arguments 1 to 3 come out, in the order of the parameters.
         p.GetLayerProperties(L(a, 0), name, col, visible);
         Out(a, 1, Variant(name));
         Out(a, 2, Variant(col));
         Out(a, 3, Variant(visible));
         return Variant();
       }},
      {"GetVertex", kMethod,
       [](P& p, Args a) {
         double x = 0, y = 0, z = 0;
         // Two arguments go in here, so the out positions start at 2.
         p.GetVertex(L(a, 0), L(a, 1), x, y, z);
         Out(a, 2, Variant(x));
         Out(a, 3, Variant(y));
         Out(a, 4, Variant(z));
         return Variant();
       }},
      {"GetRecord", kMethod,
       [](P& p, Args a) {
         // These types must match the reference parameters of GetRecord exactly, and they also
         // decide which type each returned Variant is built from.
         std::int16_t kind = 0;
         std::string layer, text;
         std::int32_t nv = 0, colour = 0, flag = 0;
         double height = 0;
         float angle = 0;
         p.GetRecord(L(a, 0), kind, layer, nv, colour, text, height, angle, flag);
         Out(a, 1, Variant(kind));
         Out(a, 2, Variant(layer));
         Out(a, 3, Variant(nv));
         Out(a, 4, Variant(colour));
         Out(a, 5, Variant(text));
         Out(a, 6, Variant(height));
         Out(a, 7, Variant(angle));
         Out(a, 8, Variant(flag));
         return Variant();
       }},
      {"LayerCount", kGet, [](P& p, Args) { return Variant(p.LayerCount()); }},
      {"LayerVisible", kLet,
       [](P& p, Args a) {
         // LetValue would accept a single argument and take the layer key for the value, so both
         // are counted here. The key is passed on as a Variant, unconverted.
         if (a.size() < 2) throw base::Error(base::kErrWrongArguments);
         p.LayerVisible(a[0], a[1].ToBool());
         return Variant();
       }},
      {"SetColors", kMethod,
       [](P& p, Args) {
         p.SetColors();
         return Variant();
       }},
      {"Shift", kMethod,
       [](P& p, Args a) {
         p.Shift(D(a, 0), D(a, 1));
         return Variant();
       }},
      {"LoadDXF_small", kMethod,
       [](P& p, Args a) {
         p.LoadDXF_small(RequiredArg(a, 0).ToString());
         return Variant();
       }},
      {"LoadDXF", kMethod,
       [](P& p, Args a) {
         p.LoadDXF(RequiredArg(a, 0).ToString());
         return Variant();
       }},
      {"xScale", kLet,
       [](P& p, Args a) {
         // xScale and yScale are overloaded: with an argument they set, without one they return
         // the value.
         p.xScale(LetValue(a).ToDouble());
         return Variant();
       }},
      {"yScale", kLet,
       [](P& p, Args a) {
         p.yScale(LetValue(a).ToDouble());
         return Variant();
       }},
      {"xScale", kGet, [](P& p, Args) { return Variant(p.xScale()); }},
      {"yScale", kGet, [](P& p, Args) { return Variant(p.yScale()); }},
  };
  // The list is const, so its entries are copied, not moved.
  m.insert(m.end(), rest.begin(), rest.end());
  return m;
}

}  // namespace mdv::drawing
