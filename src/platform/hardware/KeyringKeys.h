#pragma once
// Keys held by the kernel's keyring (keyutils) where no TPM is there to hold them: a P-256 key whose
// private half lives only in a keyring of the kernel's memory, never on disk, so a restart forgets
// it and whatever was sealed to it needs the password again. The data handed out names the key in
// the keyring; it is useless after the keyring was cleared or on another boot.
//
// The default keyring is the user's (@u), which every process of this user shares while any of them
// runs, and which a restart clears. Tests hand in a keyring of their own.
#include "platform/hardware/HardwareKeys.h"

#include <cstdint>

class KeyringKeys : public HardwareKeys {
public:
    // `ring` is a keyring id or one of keyutils' special ids (KEY_SPEC_USER_KEYRING by default);
    // `timeoutSeconds`, when not 0, lets the kernel drop a key that long after it was last used.
    explicit KeyringKeys(std::int32_t ring = defaultKeyring(), unsigned timeoutSeconds = 0);

    bool isAvailable() const override;
    Made make() override;
    // Throws HardwareKeyError when the key is gone (a restart, a cleared keyring, a timeout) or the
    // data does not name one of ours.
    std::unique_ptr<HardwareKey> rebuild(const QByteArray& data) override;
    // Drops the key the data names; nothing when it is gone already.
    void forget(const QByteArray& data);

    // The user's keyring; the session's own when RARIV_KEYRING is "session", so that tests, each
    // in a fresh session keyring, leave the person's keyring alone.
    static std::int32_t defaultKeyring();

private:
    std::int32_t m_ring;
    unsigned m_timeout;
};
