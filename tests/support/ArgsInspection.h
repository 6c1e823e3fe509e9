// Reading back what a pass put into its shader arguments.
#pragma once

#include <GLTarrow/gpu/Args.h>

#include <gtest/gtest.h>

namespace TarrowTest {

/** The uniform of that name; a missing one fails the test instead of ending the process. */
inline const Tarrow::Args::Arg& uniform(const Tarrow::Args& args, const Tarrow::String& name) {
    static const Tarrow::Args::Arg missing;
    if (!args.uniformArgs().containsKey(name)) {
        ADD_FAILURE() << "no uniform " << name;
        return missing;
    }
    return *args.getArg(name);
}

/** The macro's value, or "<unset>". */
inline Tarrow::String macro(const Tarrow::Args& args, const Tarrow::String& name) {
    Tarrow::String value;
    return args.getMacro(name, value) ? value : Tarrow::String("<unset>");
}

} // namespace TarrowTest
