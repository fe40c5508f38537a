#!/usr/bin/env python3
"""A model of whole calls of the game, written apart from the game's code.

It derives the expected data files of tests/fixtures/precision once; the
committed files are what the end-to-end test compares the programs with, so
the programs are never tested against this model's run, and ctest runs
--check to keep the files the model's own. It knows the number rules (value of
a text, number texts, amounts), the data files, loading and logon, the market
day, dividends, the top investors' ranking and recording changes, and nothing
of any screen.

Single precision is taken with struct packing ('f'), which rounds a double to
the nearest single, halves to even.

    python3 tests/model/call_model.py            # rewrites the expected files
    python3 tests/model/call_model.py --check    # compares them instead
"""

import math
import os
import re
import struct
import sys

# ---------------------------------------------------------------- numbers


def single(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


NUMBER = re.compile(r'[+-]?(\d+\.?\d*|\.\d+)([EeDd][+-]?\d+)?')


def value_of(text):
    """Blanks anywhere are ignored; the longest leading decimal number counts."""
    m = NUMBER.match(text.replace(' ', '').replace('\t', ''))
    if not m:
        return 0.0
    v = float(m.group(0).replace('D', 'E').replace('d', 'e'))
    return v if v != 0 else 0.0


def number_text(x, digits):
    """Sign position, at most `digits` significant digits, plain between 10^-2
    and 10^digits, mantissa E sign two-digit exponent outside."""
    if x == 0:
        return ' 0'
    mantissa, exponent = ('%.*e' % (digits - 1, x)).split('e')
    exponent = int(exponent)
    negative = mantissa.startswith('-')
    mantissa = mantissa.lstrip('-').replace('.', '').rstrip('0') or '0'
    if -2 <= exponent < digits:
        if exponent >= 0:
            text = (mantissa + '0' * digits)[:exponent + 1]
            if len(mantissa) > exponent + 1:
                text += '.' + mantissa[exponent + 1:]
        else:
            text = '.' + '0' * (-exponent - 1) + mantissa
    else:
        text = mantissa[0] + ('.' + mantissa[1:] if len(mantissa) > 1 else '')
        text += 'E' + ('-' if exponent < 0 else '+') + '%02d' % abs(exponent)
    return ('-' if negative else ' ') + text


def single_text(x):
    return number_text(single(x), 7)


def double_text(x):
    return number_text(x, 16)


def format_amount(text):
    cents = math.floor(value_of(text) * 100 + 0.5)
    if cents == 0:
        return '0.00'
    digits = str(abs(cents)).rjust(3, '0')
    text = digits[:-2] + '.' + digits[-2:]
    if cents < 0:
        return '-' + text
    for limit, at in ((100000, 6), (100000000, 10), (100000000000, 14)):
        if cents >= limit:
            text = text[:-at] + ' ' + text[-at:]
    return text

# ---------------------------------------------------------------- random


class Random:
    """SplitMix64, top 53 bits as a draw in [0, 1)."""
    MASK = (1 << 64) - 1

    def __init__(self):
        self.state = 0x5457594E00000000

    def seed(self, seconds):
        self.state = seconds

    def next(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & self.MASK
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & self.MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & self.MASK
        z ^= z >> 31
        return (z >> 11) * 2.0 ** -53

    def below(self, n):
        return math.floor(self.next() * n)

# ---------------------------------------------------------------- files

STOCK_FIELDS = ['companyName', 'stockCode', 'sharesIssued', 'sharesHeld', 'highPrice',
                'lowPrice', 'dayChange', 'trend', 'price', 'price1DayAgo', 'price2DaysAgo',
                'price3DaysAgo', 'price4DaysAgo']


class Fields:
    """Field reading: skip blanks and line ends, run to a comma or line end
    (CR LF is one line end)."""

    def __init__(self, text):
        self.text, self.pos = text, 0

    def next(self):
        t = self.text
        while self.pos < len(t) and t[self.pos] in ' \t\r\n':
            self.pos += 1
        if self.pos >= len(t):
            raise ValueError('file ends before its last field')
        start = self.pos
        while self.pos < len(t) and t[self.pos] not in ',\r\n':
            self.pos += 1
        field = t[start:self.pos]
        self.pos += 2 if t.startswith('\r\n', self.pos) else 1
        return field

    def line(self):
        t = self.text
        end = t.find('\r\n', self.pos)
        line = t[self.pos:end]
        self.pos = end + 2
        return line


def read(folder, name):
    with open(os.path.join(folder, name), 'rb') as f:
        return f.read().decode('latin-1')


def write(folder, name, lines):
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(''.join(line + '\r\n' for line in lines).encode('latin-1'))


def load(folder):
    fields = Fields(read(folder, 'stock.dat'))
    stocks = [{f: fields.next() for f in STOCK_FIELDS} for _ in range(15)]
    day = read(folder, 'dayfile.dat').split('\r\n')[:19]
    fields = Fields(read(folder, 'trduser.dat'))
    count = int(value_of(fields.next()))
    players = []
    for _ in range(count):
        row = [fields.next() for _ in range(18)]
        players.append({'name': row[0], 'cash': row[1], 'date': row[2], 'holdings': row[3:]})
    return stocks, day, players


def load_news(folder):
    fields = Fields(read(folder, 'news.dat'))
    news = []
    for _ in range(90):
        text = fields.line()
        news.append((text, fields.next(), fields.next()))
    return news

# ---------------------------------------------------------------- a call


def net_worth(stocks, player):
    total = single(value_of(player['cash']))
    for s in range(15):
        total = single(total + value_of(player['holdings'][s]) * value_of(stocks[s]['price']))
    return total


class Call:
    def __init__(self, folder, name, date, seconds):
        self.folder, self.name, self.date, self.seconds = folder, name, date, seconds
        self.stocks, self.day, self.players = load(folder)
        self.worth = [net_worth(self.stocks, p) for p in self.players]
        self.random = Random()
        self.events = []

    # --- market day
    def fold(self, s):
        st = self.stocks[s - 1]
        self.day[1] = st['companyName'] + ' folds.  All is lost.  Re-issued at $50.00.'
        st.update(sharesHeld='0', highPrice='50.00', lowPrice='50.00', dayChange='0.00',
                  trend='0', price='50.00')
        for p in self.players:
            p['holdings'][s - 1] = '0'
        self.events.append('fold %d' % s)

    def split(self, s):
        st = self.stocks[s - 1]
        halved = double_text(value_of(st['price']) * 0.5)
        self.day[1] = st['companyName'] + ' splits 2 for 1 at ' + format_amount(halved)
        st['price'] = halved
        self.day[18] = self.date + '---' + self.day[1]
        for f in ('sharesIssued', 'sharesHeld'):
            st[f] = double_text(value_of(st[f]) * 2)
        for p in self.players:
            if value_of(p['holdings'][s - 1]) > 0:
                p['holdings'][s - 1] = double_text(value_of(p['holdings'][s - 1]) * 2)
        if value_of(st['price']) < value_of(st['lowPrice']):
            st['lowPrice'] = st['price']
        st['dayChange'] = '0'
        st['trend'] = '0'
        self.events.append('split %d' % s)

    def market_day(self):
        news = load_news(self.folder)
        day = self.day
        day[0] = self.date
        self.random.seed(self.seconds)
        k = self.random.below(90) + 1
        story = news[k - 1]
        day[1] = story[0]
        day[9:18] = day[10:19]
        day[18] = self.date + '---' + day[1]
        self.events.append('story %d' % k)
        for s in range(1, 16):
            st = self.stocks[s - 1]
            c = single((self.random.below(1000) - 500) / 100)
            st['price4DaysAgo'] = st['price3DaysAgo']
            st['price3DaysAgo'] = st['price2DaysAgo']
            st['price2DaysAgo'] = st['price1DayAgo']
            st['price1DayAgo'] = st['price']
            old = single(value_of(st['price']))
            st['price'] = double_text(value_of(st['price']) + value_of(st['trend']) + c)
            if value_of(story[1]) == s:
                st['price'] = double_text(value_of(st['price']) + value_of(story[2]))
            st['trend'] = double_text((value_of(st['price']) - old) * 0.25)
            st['dayChange'] = double_text(value_of(st['trend']) * 4)
            if value_of(st['price']) < 0:
                self.fold(s)
            if value_of(st['price']) > value_of(st['highPrice']):
                st['highPrice'] = st['price']
            if value_of(st['price']) < value_of(st['lowPrice']):
                st['lowPrice'] = st['price']
            if self.random.below(15) == 7 and value_of(st['price']) > 75:
                self.split(s)
        total, best, watch = 0.0, 0.0, 0
        for s in range(1, 16):
            st = self.stocks[s - 1]
            total = single(total + value_of(st['price']))
            if value_of(st['dayChange']) > best:
                best = single(value_of(st['dayChange']))
                watch = s
        day[3:7] = day[2:6]
        day[2] = single_text(single(total / 15))
        day[7] = single_text(watch)
        write(self.folder, 'dayfile.dat', day)

    # --- logon and after
    def rank(self):
        n = len(self.players)
        for p in range(n - 1):
            m = p
            for i in range(p + 1, n):
                if self.worth[m] < self.worth[i]:
                    m = i
            self.worth[m], self.worth[p] = self.worth[p], self.worth[m]
            self.players[m], self.players[p] = self.players[p], self.players[m]

    def caller(self):
        rows = [p for p in self.players if p['name'] == self.name]
        return rows[-1]

    def dividends(self):
        x = self.random.below(90) + 1
        if x > 15:
            return
        d = single((self.random.below(100) + 1) / 100)
        me = self.caller()
        held = value_of(me['holdings'][x - 1])
        self.events.append('dividend %d of %s' % (x, single_text(d)))
        if held > 0:
            me['cash'] = double_text(value_of(me['cash']) + d * held)
            self.events.append('paid %s' % format_amount(double_text(d * held)))

    def run(self):
        if self.date != self.day[0]:
            self.market_day()
        if not any(p['name'] == self.name for p in self.players):
            if len(self.players) >= 100:
                raise ValueError('the model has no room for a refused caller')
            cash = self.day[8]
            self.players.append({'name': self.name, 'cash': cash, 'date': self.date,
                                 'holdings': ['0'] * 15})
            self.worth.append(single(value_of(cash)))
        self.caller()['date'] = self.date
        self.rank()
        self.dividends()
        self.rank()  # the top investors at every logon
        if self.players:
            write(self.folder, 'stock.dat', [','.join(st[f] for f in STOCK_FIELDS)
                                             for st in self.stocks])
            write(self.folder, 'trduser.dat', [single_text(len(self.players)) + ' '] +
                  [','.join([p['name'], p['cash'], p['date']] + p['holdings'])
                   for p in self.players])
        return self.events

# ---------------------------------------------------------------- the run


def calls(fixture):
    """calls.txt: one call a line, 'YYYY-MM-DD HH:MM:SS,First Last'."""
    for line in read(fixture, 'calls.txt').splitlines():
        if line.strip():
            when, name = line.split(',', 1)
            date, clock = when.split(' ')
            y, mo, d = date.split('-')
            h, mi, s = (int(v) for v in clock.split(':'))
            yield when, mo + '-' + d + '-' + y, h * 3600 + mi * 60 + s, name


def main():
    import filecmp
    import shutil
    import tempfile
    fixture = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'fixtures',
                           'precision')
    check = '--check' in sys.argv
    work = tempfile.mkdtemp()
    differ = False
    try:
        for name in ('stock.dat', 'trduser.dat', 'dayfile.dat', 'news.dat'):
            shutil.copy(os.path.join(fixture, 'world', name), work)
        for n, (when, date, seconds, name) in enumerate(calls(fixture), 1):
            events = Call(work, name, date, seconds).run()
            print('call %d  %s  %s: %s' % (n, when, name, ', '.join(events)))
            out = os.path.join(fixture, 'after-call-%d' % n)
            for f in ('stock.dat', 'trduser.dat', 'dayfile.dat'):
                if check:
                    if not filecmp.cmp(os.path.join(work, f), os.path.join(out, f), False):
                        print('  differs:', os.path.join(out, f))
                        differ = True
                else:
                    os.makedirs(out, exist_ok=True)
                    shutil.copy(os.path.join(work, f), out)
    finally:
        shutil.rmtree(work)
    sys.exit(1 if differ else 0)


if __name__ == '__main__':
    main()
