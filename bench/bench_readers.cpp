// Reading every field of one order through the lenient readers, as a record reader does.
#include <benchmark/benchmark.h>
#include <boost/json.hpp>

#include "core/readers.h"

namespace {

// Mixed kinds on purpose: numbers as text, commas, flags as words and 0/1, nulls.
constexpr const char *kOrderText = R"({
  "id": 48213, "reference": " R-48213 ", "status": "preparing", "mode": "DPD",
  "created_at": "2024-03-05 09:04:03", "scheduled_at": "2024-03-05 12:30:00",
  "updated_at": "0000-00-00 00:00:00", "total": "42,50", "subtotal": 38.0,
  "delivery_fee": "3.5", "discount": 0, "tip": null, "paid": "yes", "is_test": 0,
  "covers": "2", "table_id": "0x1F", "customer_name": "  Émilie Durand ",
  "customer_phone": "+33 6 12 34 56 78", "zip": " 75 002 ", "note": "Sans oignons",
  "establishment_id": "12", "zone_ids": [3, "4", 3.7, "x", 0, -2, 4],
  "flags": {" allergy ": "1", "vip": true, "late": null},
  "lines": [
    {"id": 1, "name": "Crème brûlée", "quantity": "2", "unit_price": "6,90", "total": 13.8,
     "options": [{"name": "Extra caramel", "price": "0.5", "quantity": 1},
                 {"name": "Sans sucre", "price": 0, "quantity": "1"}]},
    {"id": 2, "name": "Burger maison", "quantity": 1, "unit_price": 14.5, "total": "14.50",
     "options": [{"name": "Cuisson", "price": null, "quantity": 1}]},
    {"id": 3, "name": "Frites", "quantity": "1", "unit_price": "4", "total": 4,
     "options": []},
    {"id": "4", "name": "Eau pétillante", "quantity": 2, "unit_price": "2.00", "total": "4",
     "options": [{"name": "Citron", "price": "0", "quantity": 1}]},
    {"id": 5, "name": "Café", "quantity": 1, "unit_price": 2.2, "total": 2.2,
     "options": [{"name": "Sucre", "price": 0.0, "quantity": "2"},
                 {"name": "Lait", "price": "0,30", "quantity": 1}]}
  ],
  "payments": [
    {"method": "card", "amount": "30,00", "paid_at": "2024-03-05 09:10:00", "refunded": "no"},
    {"method": "cash", "amount": 12.5, "paid_at": "2024-03-05 09:11:30", "refunded": false}
  ]
})";

// One iteration reads 74 values: 23 of the order itself, 25 from its five lines, 18 from their six
// options and 8 from its two payments. Parsing the text is done once beforehand and is not
// counted.
void ReadOrderFields(benchmark::State &state)
{
    const boost::json::value order = boost::json::parse(kOrderText);
    for (auto _ : state) {
        const boost::json::object &o = asMapStatic(order);
        // A missing key yields a shared null value, so the readers see it just like an explicit
        // null. The written return type matters: plain auto would return by value and copy whole
        // subtrees such as the lines on every lookup.
        auto at = [&o](const char *key) -> const boost::json::value & {
            // It is static because the lambda returns a reference to it, which must stay valid
            // after the call.
            static const boost::json::value none;
            const auto *v = o.if_contains(key);
            return v ? *v : none;
        };
        benchmark::DoNotOptimize(p4vInt(at("id")));
        benchmark::DoNotOptimize(p4vString(at("reference")));
        benchmark::DoNotOptimize(p4vString(at("status")));
        benchmark::DoNotOptimize(p4vNormalizeModeKey(p4vString(at("mode"))));
        benchmark::DoNotOptimize(p4vParseSqlDateTime(p4vString(at("created_at"))));
        benchmark::DoNotOptimize(p4vParseSqlDateTime(p4vString(at("scheduled_at"))));
        // This text has the same shape as the two before it, but month 0 and day 0 name no
        // calendar day, so the parser also meets a date it cannot take literally.
        benchmark::DoNotOptimize(p4vParseSqlDateTime(p4vString(at("updated_at"))));
        // The five amounts arrive in five forms: text with a comma, a floating-point number, text
        // with a point, an integer and a null.
        benchmark::DoNotOptimize(p4vDouble(at("total")));
        benchmark::DoNotOptimize(p4vDouble(at("subtotal")));
        benchmark::DoNotOptimize(p4vDouble(at("delivery_fee")));
        benchmark::DoNotOptimize(p4vDouble(at("discount")));
        benchmark::DoNotOptimize(p4vDouble(at("tip")));
        benchmark::DoNotOptimize(p4vBool(at("paid")));
        benchmark::DoNotOptimize(p4vBool(at("is_test")));
        benchmark::DoNotOptimize(p4vInt(at("covers")));
        // Unlike the plain digits of the covers, this text carries a hexadecimal prefix.
        benchmark::DoNotOptimize(p4vInt(at("table_id")));
        benchmark::DoNotOptimize(p4vString(at("customer_name")));
        benchmark::DoNotOptimize(p4vString(at("customer_phone")));
        benchmark::DoNotOptimize(p4vNormalizeZip(p4vString(at("zip"))));
        benchmark::DoNotOptimize(p4vString(at("note")));
        benchmark::DoNotOptimize(p4vInt(at("establishment_id")));
        // The list mixes integers, numeric text, a fraction, a word, zero and a negative, and the
        // value 4 occurs both as text and as a number.
        benchmark::DoNotOptimize(p4vIntList(at("zone_ids")));
        benchmark::DoNotOptimize(p4vBoolMap(at("flags")));
        // The loop keeps the returned list alive until it ends, and the value passed in belongs to
        // the parsed order or is the static null, so both outlast it.
        for (const boost::json::object &line : p4vMapList(at("lines"))) {
            // Inside the nested objects, at() throws on a missing key instead of falling back to
            // null, so every line, option and payment in the text must carry all the keys read
            // here.
            benchmark::DoNotOptimize(p4vInt(line.at("id")));
            benchmark::DoNotOptimize(p4vNormalizeTextKey(p4vString(line.at("name"))));
            benchmark::DoNotOptimize(p4vInt(line.at("quantity")));
            benchmark::DoNotOptimize(p4vDouble(line.at("unit_price")));
            benchmark::DoNotOptimize(p4vDouble(line.at("total")));
            for (const boost::json::object &option : p4vMapList(line.at("options"))) {
                benchmark::DoNotOptimize(p4vString(option.at("name")));
                benchmark::DoNotOptimize(p4vDouble(option.at("price")));
                benchmark::DoNotOptimize(p4vInt(option.at("quantity")));
            }
        }
        for (const boost::json::object &payment : p4vMapList(at("payments"))) {
            benchmark::DoNotOptimize(p4vString(payment.at("method")));
            benchmark::DoNotOptimize(p4vDouble(payment.at("amount")));
            benchmark::DoNotOptimize(p4vParseSqlDateTime(p4vString(payment.at("paid_at"))));
            benchmark::DoNotOptimize(p4vBool(payment.at("refunded")));
        }
    }
}
// No unit is set, so the time is reported in nanoseconds, the library's default.
BENCHMARK(ReadOrderFields);

} // namespace

BENCHMARK_MAIN();
