/*
 * Turns game records into JSON and back, checking each value on the way in. Encode writes the
 * fields under fixed names, and the matching Decode reads the same names through a Reader, which
 * collects a fault or repairs in the caller's Findings. After a fault the remaining reads return
 * placeholder values, so Decode can read all fields in a row and test once at the end before it
 * touches its output. Report then logs what was found. A field name changed in only one of Encode
 * and Decode makes saved records unusable.
 */
#include "game/save/SaveIO.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

using Json = SaveIO::Json;

namespace {

// The shortest decimal that reads back as the same float keeps files readable ("1.5", not
// "1.5000000596..."); where the decimal would not come back exactly, the exact value is written.
Json Number(float f) {
    // NaN and infinity have no JSON form and are written as null, which FloatOf refuses on load.
    if (!std::isfinite(f)) return static_cast<double>(f);
    // Widening 1.1f directly would put 1.10000002384185791 in the file. Going through the text
    // "1.1" stores the double 1.1, which narrows back to the same float.
    const std::string text = fmt::format("{}", f);
    const double shortest = std::strtod(text.c_str(), nullptr);
    // This also covers a C locale with a decimal comma: strtod would then stop at the point and
    // read "1.5" as 1, the comparison fails, and the exact value is written.
    if (static_cast<float>(shortest) == f) return shortest;
    return static_cast<double>(f);
}

// Each inner pair starts with a string, so the JSON library builds an object from the braces and
// not an array.
Json WriteVec3(const glm::vec3& v) { return {{"x", Number(v.x)}, {"y", Number(v.y)}, {"z", Number(v.z)}}; }

Json WriteQuat(const glm::quat& q) {
    return {{"x", Number(q.x)}, {"y", Number(q.y)}, {"z", Number(q.z)}, {"w", Number(q.w)}};
}

// Reads the fields of one record; the first problem becomes the fault and ends the read.
class Reader {
public:
    // Both references must outlive the reader. The findings must arrive without a fault, since an
    // earlier one would make every read return its placeholder. For a non-object the fault is set
    // here, so Member never searches it.
    Reader(const Json& j, SaveIO::Findings& findings) : j_(j), f_(findings) {
        if (!j.is_object()) Fail("expected a record, got " + std::string(j.type_name()));
    }
    bool ok() const { return f_.fault.empty(); }

    // Returns null once any fault exists, which is how one failure silences all later reads. The
    // prefix in where only serves the message: a missing x inside _position is reported as
    // "_position.x".
    const Json* Member(const Json& obj, const char* name, const std::string& where) {
        if (!ok()) return nullptr;
        auto it = obj.find(name);
        if (it == obj.end()) {
            Fail("missing \"" + where + name + "\"");
            return nullptr;
        }
        return &*it;
    }

    int Int(const char* name) { return IntOf(Member(j_, name, ""), name); }

    // A count of things: below zero means nothing.
    int Count(const char* name) {
        int v = Int(name);
        if (ok() && v < 0) {
            // Recorded before v is overwritten, so the log shows the number that was in the file.
            f_.repairs.push_back(fmt::format("\"{}\" was {}; clamped to 0", name, v));
            v = 0;
        }
        return v;
    }

    int IntIn(const char* name, int lo, int hi) {
        const int v = Int(name);
        // Both ends are allowed. After a fault v is only a placeholder, so it is returned without
        // a clamp or a repair message.
        if (!ok() || (v >= lo && v <= hi)) return v;
        const int clamped = std::clamp(v, lo, hi);
        f_.repairs.push_back(fmt::format("\"{}\" was {}, outside {} to {}; clamped to {}", name, v, lo, hi, clamped));
        return clamped;
    }

    float FloatIn(const char* name, float lo, float hi) {
        const float v = Float(name);
        // NaN cannot get here, because FloatOf has already turned non-finite input into a fault.
        if (!ok() || (v >= lo && v <= hi)) return v;
        const float clamped = std::clamp(v, lo, hi);
        f_.repairs.push_back(fmt::format("\"{}\" was {}, outside {} to {}; clamped to {}", name, v, lo, hi, clamped));
        return clamped;
    }

    float Float(const char* name) { return FloatOf(Member(j_, name, ""), name); }

    float NonNegativeFloat(const char* name) {
        float v = Float(name);
        if (ok() && v < 0.0f) {
            f_.repairs.push_back(fmt::format("\"{}\" was {}; clamped to 0", name, v));
            v = 0.0f;
        }
        return v;
    }

    glm::vec3 Vec3(const char* name) {
        const Json* obj = Object(name);
        if (!obj) return glm::vec3{0.0f};
        const std::string where = std::string(name) + ".";
        glm::vec3 v;
        // The temporary string lives until the end of the whole statement, so its c_str() stays
        // valid during the FloatOf call.
        v.x = FloatOf(Member(*obj, "x", where), (where + "x").c_str());
        v.y = FloatOf(Member(*obj, "y", where), (where + "y").c_str());
        v.z = FloatOf(Member(*obj, "z", where), (where + "z").c_str());
        return v;
    }

    glm::quat Quat(const char* name) {
        const Json* obj = Object(name);
        // The identity rotation is only a placeholder; the fault is already set and the record
        // will be dropped.
        if (!obj) return glm::quat{1.0f, 0.0f, 0.0f, 0.0f};
        const std::string where = std::string(name) + ".";
        const float x = FloatOf(Member(*obj, "x", where), (where + "x").c_str());
        const float y = FloatOf(Member(*obj, "y", where), (where + "y").c_str());
        const float z = FloatOf(Member(*obj, "z", where), (where + "z").c_str());
        const float w = FloatOf(Member(*obj, "w", where), (where + "w").c_str());
        // The constructor takes w first while the file lists it last, so the parts are read into
        // named values before being put in order.
        glm::quat q{w, x, y, z};
        if (!ok()) return q;
        const float length = glm::length(q);
        // Written as a negated comparison so that NaN fails too. A length near zero has no
        // direction to normalise, and very large parts can overflow to an infinite length; both
        // are faults, not repairs.
        if (!(length > 1e-6f) || !std::isfinite(length)) {
            Fail(fmt::format("\"{}\" is not a rotation (length {})", name, length));
        } else if (std::fabs(length - 1.0f) > 1e-3f) {
            // Small drift is left alone: length 1.0005 passes unchanged, while (0, 0, 0, 2) has
            // length 2 and becomes (0, 0, 0, 1).
            f_.repairs.push_back(fmt::format("\"{}\" had length {}; normalised", name, length));
            q = q / length;
        }
        return q;
    }

    ItemType Item(const char* name) {
        const Json* v = Member(j_, name, "");
        // Cat_Bag here and below is a placeholder beside a fault, never a default item that
        // reaches the game through Decode.
        if (!v) return ItemType::Cat_Bag;
        if (v->is_string()) {
            if (auto e = engine::reflect::EnumFromName<ItemType>(v->get<std::string>())) return *e;
            Fail(fmt::format("\"{}\" is the unknown item type \"{}\"", name, v->get<std::string>()));
            return ItemType::Cat_Bag;
        }
        // The number is checked before the cast, so an enum value outside the known items is never
        // created. A fraction such as 3.0 is not an integer in JSON terms and falls through to the
        // fault.
        if (v->is_number_integer() && IsValidItemType(v->get<long long>()))
            return static_cast<ItemType>(v->get<long long>());
        Fail(fmt::format("\"{}\" is {}, not an item type (0 to {})", name, v->dump(), kItemTypeCount - 1));
        return ItemType::Cat_Bag;
    }

    bool Bool(const char* name) {
        const Json* v = Member(j_, name, "");
        if (v && v->is_boolean()) return v->get<bool>();
        // A null v means Member has already recorded the fault, so only a present value of the
        // wrong type is described here. The numbers 0 and 1 are not accepted.
        if (v) Fail(fmt::format("\"{}\" is {}, not true or false", name, v->dump()));
        return false;
    }

    std::string String(const char* name) {
        const Json* v = Member(j_, name, "");
        if (v && v->is_string()) return v->get<std::string>();
        if (v) Fail(fmt::format("\"{}\" is {}, not a string", name, v->dump()));
        return {};
    }

    void Fail(std::string why) {
        // The first fault wins, so the log names the original cause and not something that
        // followed from it.
        if (ok()) f_.fault = std::move(why);
    }

private:
    const Json* Object(const char* name) {
        const Json* obj = Member(j_, name, "");
        if (obj && !obj->is_object()) {
            Fail(fmt::format("\"{}\" is {}, not an object", name, obj->dump()));
            return nullptr;
        }
        return obj;
    }

    int IntOf(const Json* v, const char* name) {
        if (!v) return 0;
        if (v->is_number_integer()) {
            // Read into a wider type first so the range can be tested before narrowing: 5000000000
            // becomes a fault instead of a wrapped int.
            const long long n = v->get<long long>();
            if (n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max())
                return static_cast<int>(n);
        }
        Fail(fmt::format("\"{}\" is {}, not a 32-bit integer", name, v->dump()));
        return 0;
    }

    // A float field that is missing, not a number, or not finite as a float (null is what a NaN
    // becomes on disk; 1e39 overflows) spoils the record.
    float FloatOf(const Json* v, const char* name) {
        if (!v) return 0.0f;
        if (v->is_number()) {
            // Whole numbers are accepted as well, so a hand-written 2 reads as 2.0.
            const float f = static_cast<float>(v->get<double>());
            if (std::isfinite(f)) return f;
        }
        Fail(fmt::format("\"{}\" is {}, not a finite number", name, v->dump()));
        return 0.0f;
    }

    const Json& j_;
    SaveIO::Findings& f_;
};

}  // namespace

// A bare number, not an object, which is why the int Decode does its checks without a Reader.
Json SaveIO::Encode(int value) { return value; }

Json SaveIO::Encode(const ShelfData& v) {
    return {{"shelfID", v.shelfID},
            {"totalItems", v.totalItems},
            {"_position", WriteVec3(v._position)},
            {"_rotation", WriteQuat(v._rotation)},
            {"_itemType", static_cast<int>(v._itemType)}};
}

Json SaveIO::Encode(const CrateData& v) {
    return {{"crateID", v.crateID},
            {"totalItems", v.totalItems},
            {"_position", WriteVec3(v._position)},
            {"_itemType", static_cast<int>(v._itemType)}};
}

Json SaveIO::Encode(const ShelfBoxData& v) {
    return {{"_itemType", static_cast<int>(v._itemType)}, {"uniqueID", v.uniqueID}};
}

// assetName is left out of the file; Decode takes it from the target instead.
Json SaveIO::Encode(const ItemScriptable& v) {
    return {{"itemID", v.itemID},
            {"sprite_item", v.sprite_item},
            {"ItemName", v.ItemName},
            {"itemCost", Number(v.itemCost)},
            {"itemPrice", Number(v.itemPrice)},
            {"marketPrice", Number(v.marketPrice)},
            {"itemProfit", Number(v.itemProfit)},
            {"sliderMinValue", Number(v.sliderMinValue)},
            {"sliderMaxValue", Number(v.sliderMaxValue)},
            {"boosterSliderMinValue", Number(v.boosterSliderMinValue)},
            {"boosterSliderMaxValue", Number(v.boosterSliderMaxValue)},
            {"UseBooster", v.UseBooster},
            {"IsProfitBoosted", v.IsProfitBoosted},
            {"currentBoosterMultiplier", Number(v.currentBoosterMultiplier)},
            {"effectiveItems", v.effectiveItems}};
}

Json SaveIO::Encode(const ShopLevel& v) {
    return {{"shopLevel", v.shopLevel},
            {"sliderMaxVal", Number(v.sliderMaxVal)},
            {"sliderCurrVal", v.sliderCurrVal},
            {"totalCustomersToDeal", v.totalCustomersToDeal},
            {"customersDealt", v.customersDealt}};
}

Json SaveIO::Encode(const DayTime& v) {
    return {{"day", v.day}, {"minutes", v.minutes}, {"seconds", v.seconds}, {"timeCounter", Number(v.timeCounter)}};
}

bool SaveIO::Decode(const Json& j, int& out, Findings& findings) {
    // The type test must come first, because asking a string or an object for a number would
    // throw.
    if (!j.is_number_integer() || j.get<long long>() > std::numeric_limits<int>::max() ||
        j.get<long long>() < std::numeric_limits<int>::min()) {
        findings.fault = fmt::format("{} is not a 32-bit integer", j.dump());
        return false;
    }
    int v = j.get<int>();
    // Every int the game saves counts something (crates, shelves, levels bought).
    if (v < 0) {
        findings.repairs.push_back(fmt::format("{} is below 0; clamped to 0", v));
        v = 0;
    }
    out = v;
    return true;
}

bool SaveIO::Decode(const Json& j, ShelfData& out, Findings& findings) {
    Reader r(j, findings);
    // Fields are gathered in a local value and copied only after the last check, so a half-read
    // record never reaches out. The other record types follow the same pattern.
    ShelfData v;
    // An ID may be negative and is kept as it is; only the item count is clamped.
    v.shelfID = r.Int("shelfID");
    v.totalItems = r.Count("totalItems");
    v._position = r.Vec3("_position");
    v._rotation = r.Quat("_rotation");
    v._itemType = r.Item("_itemType");
    if (!r.ok()) return false;
    out = v;
    return true;
}

bool SaveIO::Decode(const Json& j, CrateData& out, Findings& findings) {
    Reader r(j, findings);
    CrateData v;
    v.crateID = r.Int("crateID");
    v.totalItems = r.Count("totalItems");
    v._position = r.Vec3("_position");
    v._itemType = r.Item("_itemType");
    if (!r.ok()) return false;
    out = v;
    return true;
}

bool SaveIO::Decode(const Json& j, ShelfBoxData& out, Findings& findings) {
    Reader r(j, findings);
    ShelfBoxData v;
    v._itemType = r.Item("_itemType");
    v.uniqueID = r.Int("uniqueID");
    if (!r.ok()) return false;
    out = v;
    return true;
}

bool SaveIO::Decode(const Json& j, ItemScriptable& out, Findings& findings) {
    Reader r(j, findings);
    ItemScriptable v;
    v.itemID = r.String("itemID");
    v.sprite_item = r.String("sprite_item");
    v.ItemName = r.String("ItemName");
    v.itemCost = r.NonNegativeFloat("itemCost");
    v.itemPrice = r.NonNegativeFloat("itemPrice");
    v.marketPrice = r.NonNegativeFloat("marketPrice");
    // Profit alone may be negative among the money fields, so it is read without a lower bound.
    v.itemProfit = r.Float("itemProfit");
    v.sliderMinValue = r.NonNegativeFloat("sliderMinValue");
    v.sliderMaxValue = r.NonNegativeFloat("sliderMaxValue");
    v.boosterSliderMinValue = r.NonNegativeFloat("boosterSliderMinValue");
    v.boosterSliderMaxValue = r.NonNegativeFloat("boosterSliderMaxValue");
    v.UseBooster = r.Bool("UseBooster");
    v.IsProfitBoosted = r.Bool("IsProfitBoosted");
    v.currentBoosterMultiplier = r.NonNegativeFloat("currentBoosterMultiplier");
    v.effectiveItems = r.Count("effectiveItems");
    if (!r.ok()) return false;
    // Must happen before the assignment below, which replaces the whole object. LoadRecord passes
    // a fresh value, so there the kept name is just that value's initial one.
    v.assetName = out.assetName;  // the asset being loaded into keeps its name
    out = v;
    return true;
}

bool SaveIO::Decode(const Json& j, ShopLevel& out, Findings& findings) {
    Reader r(j, findings);
    ShopLevel v;
    v.shopLevel = r.Count("shopLevel");
    v.sliderMaxVal = r.NonNegativeFloat("sliderMaxVal");
    v.sliderCurrVal = r.Count("sliderCurrVal");
    v.totalCustomersToDeal = r.Count("totalCustomersToDeal");
    v.customersDealt = r.Count("customersDealt");
    if (!r.ok()) return false;
    out = v;
    return true;
}

bool SaveIO::Decode(const Json& j, DayTime& out, Findings& findings) {
    Reader r(j, findings);
    DayTime v;
    // The clock runs on the hour ("minutes"), the minute ("seconds") and the minutes since midnight;
    // a day far beyond any real play would overflow at the next day start.
    v.day = r.IntIn("day", 0, kMaxDay);
    // Clamping goes to the nearest end: an hour of 25 becomes 23, and a negative one becomes 0.
    v.minutes = r.IntIn("minutes", 0, 23);
    v.seconds = r.IntIn("seconds", 0, 59);
    // The upper end, 1440, is itself allowed. Each clock field is clamped separately and none is
    // recomputed from the others.
    v.timeCounter = r.FloatIn("timeCounter", 0.0f, 24.0f * 60.0f);
    if (!r.ok()) return false;
    out = v;
    return true;
}

void SaveIO::Report(const std::string& path, const std::string& key, const char* type, const Findings& findings) {
    // A fault hides any repairs made before it, since the record is dropped anyway. Without a
    // fault each repair gets its own line, and a record with no findings logs nothing.
    if (!findings.fault.empty()) {
        spdlog::warn("save: the {} record \"{}\" in {} is unusable ({}); skipping it", type, key, path, findings.fault);
        return;
    }
    for (const std::string& repair : findings.repairs)
        spdlog::warn("save: the {} record \"{}\" in {}: {}", type, key, path, repair);
}
