/*
 * Hashes a fixed tag and two public keys into one SHA-256 digest and uses its first four bytes as
 * positions in a fixed word list. The list is split from one text on first use and shared from
 * then on. Nothing here is random, so two devices agree when they hash the same bytes in the same
 * order.
 */
#include "core/crypto/SafetyWords.h"

#include "core/crypto/VaultCrypto.h"
#include "platform/crypto/Hash.h"

namespace SafetyWords {

namespace {

// Both sides of a share read words from this text by position, so it is fixed for good: never
// reorder, replace or insert words. Plain, distinct words of 3 to 8 letters with no two that
// sound alike, so that they survive being read aloud.
constexpr char words256[]
    = "oak maple birch willow elm ash aspen poplar spruce hazel holly palm larch alder redwood cherry olive "
      "walnut chestnut apple banana mango peach grape lemon orange melon apricot papaya guava kiwi fig lime "
      "coconut raisin almond peanut pumpkin potato tomato onion garlic pepper radish turnip cabbage lettuce "
      "spinach avocado date prune honey snow frost cloud storm thunder breeze fog sleet drizzle rainbow "
      "tornado ice blizzard puddle sunrise sunset comet planet moon star sky dusk shadow ember spark table "
      "chair lamp clock mirror pillow blanket basket bucket candle kettle spoon fork knife plate cup jug "
      "bottle jar pencil ruler button needle ribbon hammer ladder shovel rake broom sponge soap brush comb "
      "wallet pocket hat glove scarf sock boot jacket helmet umbrella anchor lantern rocket bicycle wagon "
      "canoe kayak piano guitar violin drum trumpet flute harp whistle kite puzzle marble castle bridge "
      "tunnel tower fence garden meadow forest river valley canyon island ocean lake pond harbor cliff cave "
      "mountain hill rock pebble sand shell coral diamond ruby amber silver copper iron jade opal owl crow "
      "lark wren heron dove eagle finch robin swan goose duck calf colt pony zebra tiger lion panda koala "
      "otter beaver badger rabbit fox wolf camel hippo rhino lizard turtle frog newt snail spider moth wasp "
      "beetle cricket shrimp crab squid oyster clam salmon trout cod tuna shark dolphin penguin parrot "
      "raven falcon donkey goat sheep kitten puppy corn rice wheat oats butter cheese cookie waffle pasta "
      "pizza noodle soup candy sugar cocoa coffee yogurt mint basil sage ginger vanilla bagel toast pickle "
      "mustard";

} // namespace

const QStringList& list()
{
    // Built once, on the first call, even when several threads call together. Each piece of the
    // literal but the last ends in a blank; without it two words would join and every later
    // position would shift.
    static const QStringList words = QString::fromLatin1(words256).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return words;
}

QStringList words(QByteArrayView agree, QByteArrayView sign)
{
    Crypto::Hasher hasher(Crypto::HashAlgorithm::sha256);
    // The two keys follow this tag with no length between them, so both must be in their raw
    // 32-byte form; swapped, they give other words.
    hasher.update(QByteArray(VaultCrypto::version) + " safety");
    hasher.update(agree);
    hasher.update(sign);
    const QByteArray digest = hasher.finish();
    QStringList out;
    // The cast keeps the index within 0 to 255 where char is signed: 0xC8 is 200, not -56. Equal
    // bytes give the same word twice.
    for (qsizetype i = 0; i < 4; ++i)
        out.append(list().at(static_cast<unsigned char>(digest[i])));
    return out;
}

} // namespace SafetyWords
