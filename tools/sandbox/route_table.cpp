/*
 * Stores routes in the order they are added and finds the one for a method and a path. Patterns
 * are split at "/" once, when added, and a looked-up path is split the same way and compared
 * segment by segment. A second list of the same kind says which paths may carry forms. The table
 * is filled first and read afterwards, since a lookup hands out a pointer into it.
 */
#include "sandbox/route_table.h"

#include <algorithm>
#include <stdexcept>

namespace p4v::sandbox {

namespace {

// A name of at least one character is needed: "{}" is an ordinary literal segment.
bool isParameter(const QString &segment)
{
    return segment.size() > 2 && segment.startsWith(QLatin1Char('{')) && segment.endsWith(QLatin1Char('}'));
}

bool isRestParameter(const QString &segment)
{
    return isParameter(segment) && segment.endsWith(QLatin1String("*}"));
}

// Drops the braces and, for a rest segment, the star: "{id}" gives "id" (4 - 2 characters),
// "{path*}" gives "path" (7 - 3).
QString parameterName(const QString &segment)
{
    return segment.mid(1, segment.size() - (isRestParameter(segment) ? 3 : 2));
}

} // namespace

void RouteTable::add(const QByteArray &method, const QString &pattern, RouteAccess access, RouteHandler handler)
{
    Route route;
    // Stored in upper case, while find compares the method as it is given.
    route.method = method.toUpper();
    route.pattern = pattern;
    route.access = access;
    route.handler = std::move(handler);
    route.segments = pattern.split(QLatin1Char('/'));
    for (qsizetype i = 0; i < route.segments.size(); ++i) {
        const QString &segment = route.segments[i];
        if (!isParameter(segment))
            continue;
        route.literal = false;
        if (isRestParameter(segment) && i != route.segments.size() - 1)
            throw std::logic_error("sandbox route " + pattern.toStdString() + ": {name*} must be the last segment");
    }
    // Compares the pattern's text, so "/a/{id}" and "/a/{name}" can both be added for one method;
    // the earlier one then wins.
    for (const Route &existing : m_routes)
        if (existing.method == route.method && existing.pattern == route.pattern)
            throw std::logic_error("sandbox route added twice: " + method.toStdString() + ' ' + pattern.toStdString());
    m_routes.push_back(std::move(route));
}

void RouteTable::acceptForms(const QString &pattern)
{
    Route route;
    route.pattern = pattern;
    route.segments = pattern.split(QLatin1Char('/'));
    route.literal = std::none_of(route.segments.cbegin(), route.segments.cend(), isParameter);
    m_formPatterns.push_back(std::move(route));
}

bool RouteTable::takesForms(const QString &path) const
{
    const QStringList segments = path.split(QLatin1Char('/'));
    QHash<QString, QString> ignored;
    for (const Route &route : m_formPatterns) {
        if (matches(route, segments, &ignored))
            return true;
    }
    return false;
}

bool RouteTable::matches(const Route &route, const QStringList &segments, QHash<QString, QString> *params)
{
    if (route.literal)
        return route.segments == segments;
    for (qsizetype i = 0; i < route.segments.size(); ++i) {
        const QString &wanted = route.segments[i];
        if (isRestParameter(wanted)) {
            // For "/media/{path*}" and "/media/a/b.png", i is 2 and the rest is "a/b.png". A path
            // that ends before this segment gives an empty rest and no match.
            const QString rest = segments.mid(i).join(QLatin1Char('/'));
            if (rest.isEmpty())
                return false;
            params->insert(parameterName(wanted), rest);
            return true;
        }
        if (i >= segments.size())
            return false;
        if (isParameter(wanted)) {
            if (segments[i].isEmpty())
                return false;
            params->insert(parameterName(wanted), segments[i]);
        } else if (wanted != segments[i]) {
            return false;
        }
    }
    // Turns down a path longer than the pattern, also one with just a trailing slash: "/a/5/" has
    // four segments, "/a/{id}" three.
    return route.segments.size() == segments.size();
}

RouteTable::Lookup RouteTable::find(const QByteArray &method, const QString &path) const
{
    const QStringList segments = path.split(QLatin1Char('/'));
    Lookup found;
    // Literal routes first, then patterns in the order they were added.
    for (const bool literalPass : {true, false}) {
        for (const Route &route : m_routes) {
            if (route.literal != literalPass)
                continue;
            QHash<QString, QString> params;
            if (!matches(route, segments, &params))
                continue;
            if (route.method == method) {
                // Points into m_routes: adding a route later may move the elements and leave the
                // pointer dangling.
                found.route = &route;
                found.params = std::move(params);
                found.allowed.clear();
                return found;
            }
            if (!found.allowed.contains(route.method))
                found.allowed.append(route.method);
        }
        // A literal path asked with another method is not handed to a pattern that also matches it.
        if (!found.allowed.isEmpty())
            return found;
    }
    return found;
}

} // namespace p4v::sandbox
