#!/usr/bin/perl
# Compares a result table of tavelkor-report with the sheet Calc made of it
# (a flat ODS file), cell by cell:
#
#   perl calc-compare.pl exact|never-misread ANSWER.csv SHEET.fods DELIMITER
#
# exact: every number of the table arrived as a number of the same value, the
# texts (id, error, the header) as the same text, empty fields as empty cells.
# never-misread: a number may have arrived as text (of the same characters),
# but never as a number of another value.
#
# Values are compared as decimals, exactly: the table's text and the value Calc
# keeps (the shortest that reads back to its double) agree whenever the
# table's number has at most 15 significant digits, as all its figures do.
use strict;
use warnings;

my ($mode, $answer, $sheet, $delimiter) = @ARGV;
die "usage: calc-compare.pl exact|never-misread ANSWER.csv SHEET.fods DELIMITER\n" unless defined $delimiter;

sub slurp {
    my ($path) = @_;
    open(my $fh, '<:raw', $path) or die "$path: $!\n";
    local $/;
    my $text = <$fh>;
    close $fh;
    return $text;
}

# The records of the answer: RFC 4180, byte order mark and CR LF allowed.
sub records {
    my ($text) = @_;
    $text =~ s/^\xEF\xBB\xBF//;
    my @records = ([]);
    my $field = '';
    my $quoted = 0;
    my @chars = split //, $text;
    for (my $i = 0; $i < @chars; ++$i) {
        my $c = $chars[$i];
        if ($quoted) {
            if ($c eq '"' && $i + 1 < @chars && $chars[$i + 1] eq '"') { $field .= '"'; ++$i; }
            elsif ($c eq '"') { $quoted = 0; }
            else { $field .= $c; }
        } elsif ($c eq '"') {
            $quoted = 1;
        } elsif ($c eq $delimiter) {
            push @{$records[-1]}, $field;
            $field = '';
        } elsif ($c eq "\r") {
            next;
        } elsif ($c eq "\n") {
            push @{$records[-1]}, $field;
            $field = '';
            push @records, [];
        } else {
            $field .= $c;
        }
    }
    pop @records if !@{$records[-1]};
    return @records;
}

sub unescape {
    my ($s) = @_;
    $s =~ s{<text:s text:c="(\d+)"/>}{' ' x $1}ge;
    $s =~ s{<text:s/>}{ }g;
    $s =~ s{<text:line-break/>}{\n}g;
    $s =~ s{<[^>]*>}{}g;
    $s =~ s/&lt;/</g;
    $s =~ s/&gt;/>/g;
    $s =~ s/&quot;/"/g;
    $s =~ s/&apos;/'/g;
    $s =~ s/&amp;/&/g;
    return $s;
}

# The rows of the sheet: each cell as [type, value, text].
sub sheet_rows {
    my ($xml) = @_;
    my @rows;
    while ($xml =~ m{<table:table-row\b[^>]*?(?:/>|>(.*?)</table:table-row>)}gs) {
        my $body = defined $1 ? $1 : '';
        my @cells;
        while ($body =~ m{<table:table-cell\b([^>]*?)(?:/>|>(.*?)</table:table-cell>)}gs) {
            my ($attributes, $content) = ($1, defined $2 ? $2 : '');
            my $repeat = $attributes =~ /table:number-columns-repeated="(\d+)"/ ? $1 : 1;
            $repeat = 64 if $repeat > 64;
            my $type = $attributes =~ /office:value-type="([^"]+)"/ ? $1 : '';
            my $value = $attributes =~ /office:value="([^"]+)"/ ? $1 : '';
            my $text = join("\n", map { unescape($_) } ($content =~ m{<text:p>(.*?)</text:p>}gs));
            push @cells, [$type, $value, $text] for 1 .. $repeat;
        }
        push @rows, \@cells;
    }
    return @rows;
}

# A decimal as sign, digits without leading or trailing zeros, and exponent.
sub canonical {
    my ($s) = @_;
    $s = lc $s;
    $s =~ tr/,/./;
    return undef unless $s =~ /^([-+]?)(\d*)(?:\.(\d*))?(?:e([-+]?\d+))?$/ && length($2 . (defined $3 ? $3 : ''));
    my ($sign, $whole, $fraction, $exponent) = ($1 eq '-' ? '-' : '', $2, defined $3 ? $3 : '', defined $4 ? $4 : 0);
    my $digits = $whole . $fraction;
    $exponent -= length $fraction;
    $digits =~ s/^0+//;
    return '0' if $digits eq '';
    while ($digits =~ s/0$//) { ++$exponent; }
    return "$sign$digits e$exponent";
}

my @answer = records(slurp($answer));
my $xml = slurp($sheet);
utf8::decode($xml);
my @sheet = sheet_rows($xml);
my @header = @{$answer[0]};
my $failures = 0;
sub fail {
    print STDERR "  $_[0]\n";
    ++$failures;
}

for my $r (0 .. $#answer) {
    my @fields = @{$answer[$r]};
    my @cells = $r < @sheet ? @{$sheet[$r]} : ();
    for my $c (0 .. $#fields) {
        my $field = $fields[$c];
        utf8::decode($field);
        my ($type, $value, $text) = $c < @cells ? @{$cells[$c]} : ('', '', '');
        my $where = "row " . ($r + 1) . ", $header[$c]";
        my $isText = $r == 0 || $header[$c] eq 'id' || $header[$c] eq 'error';
        if ($field eq '') {
            fail("$where: \"\" arrived as \"$text\" ($type)") if $type ne '';
        } elsif ($isText) {
            fail("$where: \"$field\" arrived as \"$text\" ($type)") if $type ne 'string' || $text ne $field;
        } elsif ($type eq 'float') {
            my ($want, $got) = (canonical($field), canonical($value));
            fail("$where: $field arrived as the number $value")
                unless defined $want && defined $got && $want eq $got;
        } elsif ($mode eq 'never-misread' && $type eq 'string' && $text eq $field) {
            # text, not another number
        } else {
            fail("$where: $field arrived as \"$text\" ($type)");
        }
    }
}
fail("the sheet has " . scalar(@sheet) . " rows, the table " . scalar(@answer)) if @sheet < @answer;
exit($failures ? 1 : 0);
